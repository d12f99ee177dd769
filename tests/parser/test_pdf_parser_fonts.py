from __future__ import annotations

import copy

import pytest

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.parser.document import PDFParser


BODY = "body text " * 20


def lines(make, *styles: tuple[str, float, str]) -> list[dict]:
    """One page of mid-page lines (nothing is a header, footer or footnote candidate)."""
    return [
        make.pdf_line(text, 1, 300 + 20 * i, 290 + 20 * i, family=family, size=size)
        for i, (family, size, text) in enumerate(styles)
    ]


def parse(elements: list[dict], **kwargs) -> list[str]:
    return [e["structure"] for e in PDFParser().parse(elements, **kwargs)]


def test_title_and_levels_follow_first_occurrence_not_size(make) -> None:
    styles = [("Arial", 14, "A"), ("Arial", 11, BODY), ("Arial", 20, "B"), ("Arial", 14, "C")]
    assert parse(lines(make, *styles)) == ["title", "paragraph", "heading 1", "title"]


def test_eight_candidate_styles_exhaust_the_levels(make) -> None:
    styles = [("Arial", 12 + i, f"h{i}") for i in range(8)] + [("Arial", 11, BODY)]
    assert parse(lines(make, *styles)) == [
        "title", "heading 1", "heading 2", "heading 3", "heading 4", "heading 5", "heading 6", "paragraph", "paragraph",
    ]


@pytest.mark.parametrize(
    ("family", "size", "expected"),
    [
        ("Times-Bold", 10, "title"),
        ("Times-Bold", 9, "paragraph"),
        ("times-bold", 12, "paragraph"),
        ("Times", 12.5, "title"),
    ],
    ids=["bold-two-smaller", "bold-three-smaller", "lower-case-bold", "larger"],
)
def test_candidate_threshold_against_paragraph_size_12(make, family: str, size: float, expected: str) -> None:
    assert parse(lines(make, ("Times", 12, BODY), (family, size, "x")))[1] == expected


def test_characters_not_elements_decide_the_paragraph_style(make) -> None:
    short_lines = [("Arial", 14, "twenty characters..") for _ in range(10)]
    # 500 characters at size 11 outweigh 200 at size 14, so size 14 is the title
    assert parse(lines(make, ("Arial", 11, "x" * 500), *short_lines))[:2] == ["paragraph", "title"]
    # equal totals: the style met first is the paragraph style
    assert parse(lines(make, ("Arial", 14, "y" * 200), ("Arial", 11, "x" * 200))) == ["paragraph", "paragraph"]


def test_bold_body_text_is_paragraph_not_title(make) -> None:
    # The most frequent style is bold and met first; it is the body text.
    elements = lines(make, ("Arial-BoldMT", 11, BODY), ("Arial-BoldMT", 16, "Heading"), ("Arial-BoldMT", 11, BODY))
    assert parse(elements) == ["paragraph", "title", "paragraph"]


def test_int_and_float_sizes_are_one_style(make) -> None:
    elements = lines(make, ("Arial", 11, BODY), ("Arial", 11.0, BODY), ("Arial", 15, "T"))
    assert parse(elements) == ["paragraph", "paragraph", "title"]


def test_elements_without_font_become_paragraphs_and_roles_apply(make) -> None:
    cloud = [
        make.element("Report", role="title"),
        make.element("Intro", role="sectionHeading", class_name="paragraph_title"),
        make.element("Body"),
        make.element("3", role="pageNumber"),
        make.element("fig", class_name="figure"),
        make.element("x", role="unknownRole", class_name="unknown"),
    ]
    assert parse(cloud) == ["title", "heading 1", "paragraph", "footer", "image", "paragraph"]


def test_size_without_family_takes_part_in_the_font_steps(make) -> None:
    elements = [make.element(BODY, font_size=10), make.element("Big", font_size=18)]
    assert parse(elements) == ["paragraph", "title"]


def test_given_structures_survive_font_steps_but_not_roles(make) -> None:
    elements = lines(make, ("Arial", 11, BODY), ("Arial", 20, "big table"))
    elements[1]["structure"] = "table"
    elements.append(make.element("img", "image", class_name="table"))
    elements.append(make.element("img", "image", role="sectionHeading"))
    assert parse(elements) == ["paragraph", "table", "table", "heading 1"]


def test_output_is_new_and_complete(make) -> None:
    elements = lines(make, ("Arial", 11, BODY), ("Arial", 15, "Title"))
    del elements[0]["structure"]
    before = copy.deepcopy(elements)
    result = PDFParser().parse(elements)
    assert elements == before
    assert [list(e) for e in result] == [["text", "structure", "metadata"]] * 2
    assert [e["metadata"] for e in result] == [e["metadata"] for e in before]
    assert PDFParser().parse([]) == []


@pytest.mark.parametrize(
    "bad",
    [
        {"text": "short coordinates", "metadata": {"font_size": 10, "font_family": "A", "coordinates": [1, 2, 3]}},
        {"text": "null family, not larger", "metadata": {"font_size": 10, "font_family": None}},
    ],
    ids=["short-coordinates", "null-family"],
)
def test_bad_elements_fail_as_unexpected(make, bad: dict, warnings_of_normalize) -> None:
    if "metadata" in bad:
        bad = make.element(bad["text"], **bad["metadata"])
    with pytest.raises(UnexpectedError) as raised:
        PDFParser().parse([make.element(BODY, font_size=12, font_family="A"), bad])
    assert raised.value.debug_info["component"] == "PDFParser"
    assert len(warnings_of_normalize.records) == 1
