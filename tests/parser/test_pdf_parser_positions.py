from __future__ import annotations

import pytest

from kavo_ferrant import _native
from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.document import PDFParser

BODY = "Pasal satu mengatur ketentuan umum. " * 8


def page(
    make, number: int, *, header_bottom: int | None = 60, footer_top: int | None = 800, height: int | None = 842
) -> list[dict]:
    """A page with a running header, body text and a page-number footer."""
    lines = []
    if header_bottom is not None:
        lines.append(make.pdf_line("www.peraturan.go.id", number, header_bottom, header_bottom - 10, height=height))
    lines.append(make.pdf_line(BODY, number, 400, 120, height=height))
    if footer_top is not None:
        lines.append(make.pdf_line(f"- {number} -", number, footer_top + 10, footer_top, height=height))
    return lines


def document(make, pages: int, **kwargs) -> list[dict]:
    return [line for number in range(1, pages + 1) for line in page(make, number, **kwargs)]


def parse(elements: list[dict], **kwargs) -> list[str]:
    return [e["structure"] for e in PDFParser().parse(elements, **kwargs)]


def test_running_header_and_footer_on_every_page(make) -> None:
    assert parse(document(make, 3)) == ["header", "paragraph", "footer"] * 3


def test_one_page_has_no_running_lines_without_tolerance(make) -> None:
    assert parse(document(make, 1)) == ["paragraph", "paragraph", "paragraph"]


def test_tolerance_joins_near_positions_on_one_page(make) -> None:
    elements = [make.pdf_line("Salinan", 1, 40, 30), make.pdf_line("Salinan", 1, 44, 34),
                make.pdf_line(BODY, 1, 400, 120)]
    assert parse(elements, header_footer_tolerance=5) == ["header", "header", "paragraph"]
    assert parse(elements) == ["paragraph", "paragraph", "paragraph"]


BODY_LINES = ["Menimbang bahwa untuk melaksanakan", "dengan Peraturan Pemerintah;", "Mengingat Pasal 5 ayat (2)",
              "b. Instansi Pengelola PNBP;"]


@pytest.mark.parametrize(
    ("bottom", "text_of_page", "expected"),
    [
        (98, lambda n: BODY_LINES[n - 1], "uncategorized"),
        (98, lambda n: "www.peraturan.go.id", "header"),
        (48, lambda n: f"2019, No.75\n-{n}-", "header"),
        (810, lambda n: BODY_LINES[n - 1], "uncategorized"),
        (810, lambda n: f"-{n}-", "footer"),
        (810, lambda n: f"- {n + 9} -" if n % 2 else f"-{n + 9}-", "footer"),
        (810, lambda n: str(n), "footer"),
    ],
    ids=["body-line-under-header-band", "site-line", "gazette-line", "body-line-above-footer-band",
         "page-number", "page-number-spaced-or-not", "bare-page-number"],
)
def test_a_running_line_needs_its_text_to_recur_too(make, bottom, text_of_page, expected) -> None:
    # The edge line sits at one position on all four pages; only its text differs.
    parser = PDFParser()
    elements = Element.from_list_dict(
        [line for n in range(1, 5)
         for line in (make.pdf_line(BODY, n, 400, 120), make.pdf_line(text_of_page(n), n, bottom, bottom - 12))]
    )
    frequency = parser._get_y_coordinate_page_frequency(elements)
    assert frequency[(bottom, bottom - 12)] == 4
    parser._define_element_structure_for_header_footer(elements, frequency, 0)
    assert {element.structure for element in elements[1::2]} == {expected}


@pytest.mark.parametrize(("repeats", "expected"), [(5, "header"), (4, "paragraph")], ids=["half", "below-half"])
def test_ten_pages_need_the_line_on_half_of_them(make, repeats: int, expected: str) -> None:
    elements = document(make, 10, header_bottom=None, footer_top=None)
    for number in range(1, repeats + 1):
        elements.append(make.pdf_line("Running title", number, 60, 50))
    assert set(parse(elements)[10:]) == {expected}


@pytest.mark.parametrize(("repeats", "expected"), [(4, "header"), (3, "paragraph")], ids=["four", "three"])
def test_total_pages_is_the_highest_page_number(make, repeats: int, expected: str) -> None:
    # pages 3 to 7: total 7, so a line needs 4 pages
    elements = [make.pdf_line(BODY, number, 400, 120) for number in range(3, 8)]
    elements += [make.pdf_line("Running title", number, 60, 50) for number in range(3, 3 + repeats)]
    assert set(parse(elements)[5:]) == {expected}


@pytest.mark.parametrize(
    ("header_bottom", "footer_top", "expected"),
    [(99, None, "header"), (100, None, "paragraph"), (None, 768, "footer"), (None, 767, "paragraph")],
    ids=["header-99", "header-100", "footer-768", "footer-767"],
)
def test_edge_bands(make, header_bottom, footer_top, expected) -> None:
    result = parse(document(make, 2, header_bottom=header_bottom, footer_top=footer_top))
    edge = 0 if header_bottom is not None else 1
    assert result[edge] == expected


def test_tabula_table_first_does_not_make_body_lines_footers(make) -> None:
    # A tabula table carries no page height. Recurring body lines (an article
    # label at the same place on both pages) must stay body text.
    table = make.element("| 0 |\n|---|", "table", coordinates=[72, 520, 300, 200], page_number=1, raw_table=[["a"]])
    elements = [table, *document(make, 2)]
    for number in (1, 2):
        elements.append(make.pdf_line("Pasal", number, 500, 490))
    assert parse(elements) == ["table", "header", "paragraph", "footer", "header", "paragraph", "footer",
                               "paragraph", "paragraph"]


def test_no_page_height_anywhere_marks_no_footer(make) -> None:
    assert parse(document(make, 2, height=None)) == ["header", "paragraph", "paragraph"] * 2


def test_a_recurring_table_keeps_its_structure_and_widens_neighbours(make) -> None:
    elements = []
    for number in (1, 2):
        elements.append(make.element("t", "table", coordinates=[0, 1, 62, 52], page_number=number, layout_height=842))
        elements.append(make.pdf_line(BODY, number, 400, 120))
    elements.append(make.pdf_line("near the table", 1, 60, 50))
    parser = PDFParser()
    frequency = parser._get_y_coordinate_page_frequency(Element.from_list_dict(elements))
    assert parser._get_frequency_with_tolerance(frequency, 2)[(60, 50)] == 3
    # The line's own text occurs on one page only, so it stays body text.
    assert parse(elements, header_footer_tolerance=2) == ["table", "paragraph", "table", "paragraph", "paragraph"]


def test_missing_page_numbers_count_as_one_page(make) -> None:
    elements = [make.pdf_line(BODY, 1, 400, 120), make.pdf_line("x", 1, 60, 50), make.pdf_line("x", 1, 60, 50)]
    for line in elements[1:]:
        del line["metadata"]["page_number"]
    elements.insert(2, make.pdf_line(BODY, 2, 400, 120))
    # page -1 twice, in two runs, so its pair counts 2
    assert parse(elements) == ["paragraph", "header", "paragraph", "header"]


FOOT = 842 * 0.75


@pytest.mark.parametrize(
    ("top", "size", "family", "expected"),
    [
        (601, 9, "Arial", "footnote"),
        (600, 9, "Arial", "paragraph"),
        (700, 10, "Arial", "paragraph"),
        (700, 9, "Arial-BoldMT", "title"),
        (700, 9, "arial-bold", "footnote"),
    ],
    ids=["top-601", "top-600", "paragraph-size", "Bold", "lower-case-bold"],
)
def test_footnote_candidate_bounds(make, top: int, size: int, family: str, expected: str) -> None:
    elements = [
        make.pdf_line(BODY, 1, 400, 100, size=10, height=800),
        make.pdf_line("1) note", 1, top + 10, top, size=size, family=family, height=800),
    ]
    assert parse(elements)[1] == expected


def test_footnote_confirmation_on_the_page(make) -> None:
    body = make.pdf_line(BODY, 1, 400, 100, size=10)
    note = make.pdf_line("1) first note", 1, 720, 700, size=8)
    second = make.pdf_line("2) second note", 1, 740, 722, size=8)
    beside = make.pdf_line(BODY, 1, 710, 650, size=10)
    page_number = make.pdf_line("7", 1, 830, 820, size=10)
    footer = make.pdf_line("Lembaran", 1, 835, 825, size=10, structure="footer")
    given = make.pdf_line("* given", 1, 760, 750, size=10, structure="footnote")
    assert parse([body, note, second, footer]) == ["paragraph", "footnote", "footnote", "footer"]
    assert parse([body, note, beside]) == ["paragraph", "paragraph", "paragraph"]
    assert parse([body, note, page_number]) == ["paragraph", "paragraph", "paragraph"]
    assert parse([body, given, note]) == ["paragraph", "footnote", "footnote"]
    assert parse([body, given, note, page_number]) == ["paragraph", "paragraph", "paragraph", "paragraph"]


@pytest.mark.parametrize(
    ("later_page", "expected"),
    [
        # Body text below a note undoes it on its own page only.
        pytest.param(2, ["paragraph", "footnote", "paragraph", "paragraph", "paragraph"], id="below-the-page-2-note"),
        pytest.param(1, ["paragraph", "paragraph", "paragraph", "paragraph", "footnote"], id="below-the-page-1-note"),
    ],
)
def test_the_document_pass_confirms_footnotes_page_by_page(make, later_page: int, expected: list[str]) -> None:
    elements = [
        make.pdf_line(BODY, 1, 400, 100, size=10),
        make.pdf_line("1) catatan", 1, 720, 700, size=8),
        make.pdf_line(BODY, 2, 400, 100, size=10),
        make.pdf_line(BODY, later_page, 790, 760, size=10),
        make.pdf_line("2) catatan", 2, 740, 722, size=8),
    ]
    assert parse(elements) == expected


def test_footnotes_of_a_page_seen_twice_use_its_last_run(make) -> None:
    first_run = [make.pdf_line(BODY, 1, 400, 100, size=10), make.pdf_line(BODY, 1, 800, 650, size=10)]
    later = [make.pdf_line(BODY, 2, 400, 100, size=10), make.pdf_line("1) note", 1, 720, 700, size=8)]
    assert parse(first_run + later)[-1] == "footnote"


def test_step_tables_keep_python_keys_and_values(make) -> None:
    parser = PDFParser()
    elements = Element.from_list_dict(
        [make.pdf_line("a", 1, 50, 40), make.pdf_line("b", 1, 50, 40), make.pdf_line("c", 2, 50.0, 40),
         make.element("no coordinates", page_number=3), make.pdf_line("d", 1, 52, 42)]
    )
    frequency = parser._get_y_coordinate_page_frequency(elements)
    assert frequency == {(50, 40): 2, (52, 42): 1}
    assert all(isinstance(value, int) for pair in frequency for value in pair)
    widened = parser._get_frequency_with_tolerance({(50, 40): 3, (52, 42): 3, (54, 44): 3}, 2)
    assert widened == {(50, 40): 6, (52, 42): 9, (54, 44): 6}
    with pytest.raises(KeyError):
        parser._define_element_structure_for_header_footer(elements, {(50, 40): 2}, 0)


def test_footnote_steps_one_element_at_a_time(make) -> None:
    parser = PDFParser()
    note, high_note, body, below = Element.from_list_dict(
        [make.pdf_line("n", 1, 20, 10, size=8, height=None), make.pdf_line("n", 1, 20, 10, size=8),
         make.pdf_line(BODY, 1, 10, 5), make.pdf_line(BODY, 1, 30, 25)]
    )
    assert parser._is_element_footnote_candidate(note, ("Arial", 11))  # no page height: any top qualifies
    assert not parser._is_element_footnote_candidate(high_note, ("Arial", 11))
    assert parser._is_element_footnote(note, [body])
    assert not parser._is_element_footnote(note, [body, below])


@pytest.mark.parametrize(
    ("table", "tolerance", "expected"),
    [
        pytest.param([((1.0, 1.0), 2**63 - 1)] * 3, float("inf"), r"count 9223372036854775807 at \(1, 1\) and the counts of its 2 neighbours .* sum to 27670116110564327421", id="three-maximal-counts"),
        pytest.param([((1.0, 1.0), -(2**63)), ((1.5, 1.0), -1)], 1, r"sum to -9223372036854775809, beyond a signed 64-bit integer", id="below-the-minimum"),
        pytest.param([((1.0, 1.0), 1), ((1.0, 1.0), 2**63 - 1), ((1.0, 1.0), -(2**63 - 1))], 1, [1, 1, 1], id="partial-sums-past-the-range"),
        pytest.param([((float("nan"), 1.0), 4), ((1.0, 1.0), 2), ((1.0, float("nan")), 3), ((1.5, 1.0), 5)], 1, [4, 7, 3, 7], id="nan-is-near-nothing"),
    ],
)
def test_widened_counts_fit_or_are_refused_naming_them(table: list, tolerance: float, expected) -> None:
    if isinstance(expected, list):
        assert _native.parser.frequency_with_tolerance(table, tolerance) == expected
        return
    with pytest.raises(ValueError, match=expected):
        _native.parser.frequency_with_tolerance(table, tolerance)


def test_the_parser_step_refuses_an_overflowing_table() -> None:
    with pytest.raises(ValueError, match="beyond a signed 64-bit integer"):
        PDFParser()._get_frequency_with_tolerance({(50, 40): 2**63 - 1, (51, 41): 1}, 2)
