from __future__ import annotations

import types

import pytest

from kavo_ferrant.parser.id_regulation.parser_utils import (
    _build_page_furniture_key,
    _coerce_to_page_number,
    _find_densest_page_band,
    _read_element_page_position,
    mark_repeated_page_furniture,
)
from kavo_ferrant.utils.id_regulation_constants import PAGE_FURNITURE_METADATA_KEY

PAGE_HEIGHT = 800.0


def element(text: str, page: object, top: float, *, width: float = 300, coordinates: object = None) -> dict:
    box = [50, 50 + width, top + 10, top] if coordinates is None else coordinates
    return {"text": text, "structure": "Text", "metadata": {"page_number": page, "coordinates": box}}


def body(pages: int) -> list[dict]:
    """One body line per page, each different, plus an element reaching the page foot."""
    return [element(f"Isi halaman nomor {'x' * page}", page, 300) for page in range(1, pages + 1)] + [
        element("kaki", 1, PAGE_HEIGHT - 10)
    ]


def flagged_texts(elements: list[dict]) -> list[tuple[str, object]]:
    return [
        (e["text"], e["metadata"]["page_number"])
        for e in mark_repeated_page_furniture(elements)
        if e["metadata"].get(PAGE_FURNITURE_METADATA_KEY)
    ]


@pytest.mark.parametrize(
    ("value", "expected"),
    [
        pytest.param(3, 3, id="int"),
        pytest.param(3.0, 3, id="integral-float"),
        pytest.param(" 3 ", 3, id="string"),
        pytest.param("3e0", 3, id="exponent"),
        pytest.param("3.5", None, id="fractional-string"),
        pytest.param(float("inf"), None, id="infinite"),
        pytest.param(True, None, id="boolean"),
        pytest.param("", None, id="empty-string"),
        pytest.param(None, None, id="none"),
        pytest.param([3], None, id="list"),
        pytest.param(0, 0, id="zero-kept"),
    ],
)
def test_page_numbers_are_coerced(value: object, expected: int | None) -> None:
    assert _coerce_to_page_number(value) == expected


def test_page_position_reads_either_vertical_order_and_rejects_bad_coordinates() -> None:
    assert _read_element_page_position(element("x", "2", 0, coordinates=[0, 5, 40, 20])) == (2, 20.0, 40.0)
    assert _read_element_page_position(element("x", 2, 0, coordinates=[0, 5, 20, 40])) == (2, 20.0, 40.0)
    for bad in ([0, 5, 20], [0, 5, True, 40], "0,5,20,40", [0, 5, "20", 40]):
        assert _read_element_page_position(element("x", 2, 0, coordinates=bad)) is None
    assert _read_element_page_position(element("x", 0, 0)) is None


@pytest.mark.parametrize(
    ("text", "width", "expected"),
    [
        pytest.param("Halaman 3 dari 10", 300, "text:halaman # dari #", id="digits-folded"),
        pytest.param("  www.peraturan.go.id\n", 300, "text:www.peraturan.go.id", id="normalised"),
        pytest.param("[image_p3_1]", 118, "image:12x1", id="image-118"),
        pytest.param("[image_p4_9]", 122, "image:12x1", id="image-122"),
        pytest.param("[image_p4_9]", 125, "image:12x1", id="image-half-to-even-down"),
        pytest.param("[image_p4_9]", 135, "image:14x1", id="image-half-to-even-up"),
        pytest.param("Pasal 5", 300, None, id="structural-word"),
        pytest.param("SALINAN LAMPIRAN I", 300, None, id="copy-mark-and-annex"),
        pytest.param("x" * 200, 300, "text:" + "x" * 200, id="200-characters"),
        pytest.param("x" * 201, 300, None, id="201-characters"),
        pytest.param("  ", 300, None, id="blank"),
    ],
)
def test_group_keys(text: str, width: float, expected: str | None) -> None:
    assert _build_page_furniture_key(element(text, 1, 0, width=width)) == expected


def test_documents_without_enough_numbered_pages_or_height_come_back_unchanged() -> None:
    two_pages = [element("www.peraturan.go.id", page, 10) for page in (1, 2, 1, 2)]
    assert mark_repeated_page_furniture(two_pages) is two_pages
    flat = [element("www.peraturan.go.id", page, 0, coordinates=[0, 5, 0, 0]) for page in (1, 2, 3)]
    assert mark_repeated_page_furniture(flat) is flat


def test_footer_differing_in_digits_and_case_is_flagged_as_new_objects() -> None:
    document = body(4) + [element(f"{'HALAMAN' if p % 2 else 'halaman'} {p}", p, 780) for p in range(1, 5)]
    marked = mark_repeated_page_furniture(document)
    assert flagged_texts(document) == [("HALAMAN 1", 1), ("halaman 2", 2), ("HALAMAN 3", 3), ("halaman 4", 4)]
    assert all(a is b for a, b in zip(marked[:5], document[:5]))
    footer, source = marked[5], document[5]
    assert footer is not source and footer["metadata"] is not source["metadata"]
    assert footer["metadata"]["coordinates"] is source["metadata"]["coordinates"]
    assert PAGE_FURNITURE_METADATA_KEY not in source["metadata"]


def test_elements_without_coordinates_count_their_pages_but_are_never_flagged() -> None:
    pages_only = [{"text": "www.peraturan.go.id", "metadata": {"page_number": p}} for p in range(1, 11)]
    running = [element("2019, No.75", p, 20) for p in range(1, 6)]
    # Ten numbered pages ask for five: the running line on pages 1 to 5 qualifies.
    assert flagged_texts(pages_only + running + body(2)) == [("2019, No.75", p) for p in range(1, 6)]
    assert flagged_texts(pages_only + running[:4] + body(2)) == []
    bad_boxes = [element("2019, No.75", p, 20, coordinates=[0, 1, 2]) for p in range(1, 4)]
    assert flagged_texts(bad_boxes + body(3)) == []


def test_occurrences_per_page_limit() -> None:
    three_pages = body(3)
    header = [element("Kop Surat", p, 20) for p in (1, 2, 3)]
    # Four occurrences over three pages is 1.33 per page; six would be two per page.
    assert len(flagged_texts(three_pages + header + [element("Kop Surat", 1, 19)])) == 4
    # A repeat on a counted page that sorts after the band's last new page stays unflagged.
    assert len(flagged_texts(three_pages + header + [element("Kop Surat", 1, 21)])) == 3
    header_and_footer = header + [element("Kop Surat", p, 780) for p in (1, 2, 3)]
    assert flagged_texts(three_pages + header_and_footer) == []
    exactly_one_and_a_half = [element("Kop Surat", p, 20) for p in (1, 2, 3, 4)] + [
        element("Kop Surat", p, 19) for p in (1, 2)
    ]
    assert len(flagged_texts(body(4) + exactly_one_and_a_half)) == 6
    assert flagged_texts(body(4) + exactly_one_and_a_half + [element("Kop Surat", 3, 22)]) == []


def test_a_line_that_moves_is_flagged_only_in_its_densest_band() -> None:
    moving = [element("Salinan sesuai aslinya", p, 20) for p in range(1, 7)] + [
        element("Salinan sesuai aslinya", p, 760) for p in range(7, 11)
    ]
    assert flagged_texts(body(10) + moving) == [("Salinan sesuai aslinya", p) for p in range(1, 7)]


def test_densest_band() -> None:
    occurrences = [(1, 700.0, 0), (2, 10.0, 1), (3, 12.0, 2), (1, 702.0, 3), (2, 704.0, 4), (1, 14.0, 5)]
    # Both bands span three pages; the upper one is found first.
    assert _find_densest_page_band(occurrences, 5.0) == [(2, 10.0, 1), (3, 12.0, 2), (1, 14.0, 5)]
    assert _find_densest_page_band([(1, 10.0, 0), (2, 10.0, 1), (2, 11.0, 2)], 5.0) == [(1, 10.0, 0), (2, 10.0, 1)]
    assert _find_densest_page_band([(1, 0.0, 0), (2, 5.0, 1)], 5.0) == [(1, 0.0, 0), (2, 5.0, 1)]
    assert _find_densest_page_band([], 5.0) == []


class Coordinate(float):
    """A float subclass, as numeric libraries hand out."""


@pytest.mark.parametrize(
    ("page_of", "box_of", "flagged"),
    [
        pytest.param(str, lambda top: [50, 350, top + 10, top], 3, id="string-pages"),
        pytest.param(float, lambda top: (50.0, 350.0, top + 10.0, top), 3, id="float-pages-tuple-box"),
        pytest.param(int, lambda top: (50, 350, top + 10, top), 3, id="int-tuple-box"),
        pytest.param(int, lambda top: [Coordinate(50), 350, Coordinate(top + 10), top], 3, id="float-subclass"),
        pytest.param(int, lambda top: [50, 350, True, top], 0, id="boolean-coordinate"),
        pytest.param(lambda page: True, lambda top: [50, 350, top + 10, top], 0, id="boolean-page"),
    ],
)
def test_page_and_coordinate_forms_other_than_plain_numbers(page_of, box_of, flagged: int) -> None:
    running = [element("www.peraturan.go.id", page_of(p), 0, coordinates=box_of(20)) for p in (1, 2, 3)]
    assert len(flagged_texts(body(3) + running)) == flagged


@pytest.mark.parametrize(
    "odd_one_out",
    [
        pytest.param(lambda e: {**e, "metadata": types.MappingProxyType(e["metadata"])}, id="metadata-mapping"),
        pytest.param(lambda e: {"text": e["text"], "metadata": {}}, id="empty-metadata"),
        pytest.param(lambda e: {**e, "metadata": {**e["metadata"], "page_number": "1"}}, id="string-page"),
    ],
)
def test_one_element_of_another_form_leaves_the_furniture_found_unchanged(odd_one_out) -> None:
    running = [element("www.peraturan.go.id", p, 20, coordinates=(50, 350, 30, 20)) for p in range(1, 6)]
    footer = [element(f"Halaman {p}", p, 780) for p in range(1, 6)]
    document = body(5) + running + footer
    expected = [("www.peraturan.go.id", p) for p in range(1, 6)] + [(f"Halaman {p}", p) for p in range(1, 6)]
    assert flagged_texts(document) == expected
    assert flagged_texts([odd_one_out(document[0]), *document[1:]]) == expected


@pytest.mark.parametrize(
    ("tolerance", "shown"),
    [(float("-inf"), "-inf"), (float("inf"), "inf"), (float("nan"), "nan"), (-1.0, "-1")],
    ids=["minus-infinity", "infinity", "nan", "negative"],
)
@pytest.mark.parametrize("count", [3, 1000])
def test_a_band_tolerance_that_is_not_finite_and_non_negative_is_refused(
    tolerance: float, shown: str, count: int
) -> None:
    occurrences = [(page, 10.0 + page % 7, page) for page in range(count)]
    with pytest.raises(ValueError, match=f"at least 0, got {shown}$"):
        _find_densest_page_band(occurrences, tolerance)
