from __future__ import annotations

import pytest

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.model.element import Element

BASE = {"source": "note.txt", "source_type": "txt", "loaded_datetime": "2024-05-06 07:08:09"}


def element(text, structure="paragraph", **metadata):
    return {"text": text, "structure": structure, "metadata": {**BASE, **metadata}}


def records(*structures):
    return Element.from_list_dict([element(f"{structure} {n}", structure) for n, structure in enumerate(structures)])


@pytest.fixture
def roads(monkeypatch):
    """Records which road the bypass takes, without cutting."""
    chunker = StructuredElementChunker(enable_smart_bypass=True)
    taken = []
    for road in ("_single_chunk_emit_non_text", "_heading_chunk_emit_non_text", "_original_chunk"):
        monkeypatch.setattr(chunker, road, lambda *args, road=road: taken.append(road) or [])
    return chunker, taken


@pytest.mark.parametrize(
    ("total_chars", "with_heading", "road"),
    [
        pytest.param(4999, False, "_single_chunk_emit_non_text", id="4999-single"),
        pytest.param(4999, True, "_single_chunk_emit_non_text", id="4999-with-heading-single"),
        pytest.param(5000, True, "_heading_chunk_emit_non_text", id="5000-headings"),
        pytest.param(5000, False, "_original_chunk", id="5000-no-heading-normal"),
        pytest.param(24999, True, "_heading_chunk_emit_non_text", id="24999-headings"),
        pytest.param(24999, False, "_original_chunk", id="24999-no-heading-normal"),
        pytest.param(25000, True, "_original_chunk", id="25000-normal"),
    ],
)
def test_document_size_picks_the_road(roads, total_chars, with_heading, road):
    chunker, taken = roads
    heading = [element("H", "heading 1")] if with_heading else []
    chunker.chunk([*heading, element("x" * (total_chars - len(heading)))])
    assert taken == [road]


def test_thresholds_count_raw_text_not_marks():
    chunker = StructuredElementChunker(enable_smart_bypass=True, is_parent_structure_info_included=False)
    elements = [element("x" * 10, "heading 6") for _ in range(450)]  # 4,500 raw, 8,550 marked
    [chunk] = chunker.chunk(elements)
    assert chunk["text"] == "\n".join(["x" * 10] * 450) + "\n"


def test_small_document_is_one_chunk_followed_by_its_non_text_elements():
    table = element("| a | b |", "table", raw_table=[["a", "b"], ["1", "2"]], page_number=2)
    chunks = StructuredElementChunker(enable_smart_bypass=True).chunk(
        [element("Guide", "title"), element("intro"), table, element("image 1", "image"), element("outro")],
        excluded_structures=[],
    )
    assert [(chunk["structure"], chunk["text"]) for chunk in chunks] == [
        ("uncategorized", "Guide\nintro\n\n| a | b |\n\nimage 1\n\noutro\n\n"),
        ("table", "Guide\n\n| a | b |"),
        ("image", "Guide\n\nimage 1"),
    ]
    assert chunks[1]["metadata"]["raw_table"] == [["a", "b"], ["1", "2"]]
    assert chunks[1]["metadata"]["page_number"] == 2
    assert "table_id" not in chunks[1]["metadata"]


@pytest.mark.parametrize(
    ("structures", "sections"),
    [
        pytest.param(
            ["paragraph", "heading 1", "paragraph", "heading 1", "heading 2", "paragraph"],
            [[0], [1, 2], [3, 4, 5]],
            id="headings-stay-with-their-body",
        ),
        pytest.param(["title", "heading 1", "paragraph", "heading 1"], [[0, 1, 2], [3]], id="trailing-heading"),
        pytest.param(["heading 1", "paragraph", "paragraph"], [[0, 1, 2]], id="boundary-first-only"),
    ],
)
def test_sections_open_at_a_boundary_after_some_body(structures, sections):
    elements = records(*structures)
    found = StructuredElementChunker()._split_by_heading(elements)
    assert [[elements.index(record) for record in section] for section in found] == sections


@pytest.mark.parametrize(
    ("body_chars", "is_whole"),
    [pytest.param(4992, True, id="marked-5000-one-chunk"), pytest.param(4993, False, id="marked-5001-cut")],
)
def test_short_section_limit_is_inclusive_on_marked_text(body_chars, is_whole):
    chunker = StructuredElementChunker(enable_smart_bypass=True, is_parent_structure_info_included=False)
    # The section's marked text is "## H1\n" (6), the body and its "\n\n" (2).
    elements = [element("opening " * 700), element("H1", "heading 1"), element("y" * body_chars)]
    chunks = [chunk for chunk in chunker.chunk(elements) if chunk["metadata"].get("heading 1") == "H1"]
    if is_whole:
        assert [chunk["text"] for chunk in chunks] == ["H1\n" + "y" * body_chars + "\n\n"]
    else:
        assert len(chunks) > 1 and chunks[0]["text"] == "H1"


def test_short_section_emits_its_image_and_table_after_its_text():
    chunker = StructuredElementChunker(enable_smart_bypass=True, is_parent_structure_info_included=False)
    elements = [
        element("long opening " * 500),
        element("Figures", "heading 1"),
        element("pic", "image"),
        element("tbl", "table", raw_table=[["a"], ["b"]]),
        element("closing"),
    ]
    chunks = chunker.chunk(elements, excluded_structures=[])
    assert [(chunk["structure"], chunk["text"][:20]) for chunk in chunks[-3:]] == [
        ("uncategorized", "Figures\npic\n\ntbl\n\ncl"),
        ("image", "pic"),
        ("table", "tbl"),
    ]


def test_long_section_goes_through_the_normal_path():
    chunker = StructuredElementChunker(enable_smart_bypass=True, is_parent_structure_info_included=False)
    body = [element("Scope", "heading 1"), *[element(f"paragraph {n} " * 40) for n in range(12)]]
    assert chunker.chunk(body) == StructuredElementChunker(is_parent_structure_info_included=False).chunk(body)


def test_zero_small_threshold_turns_the_single_chunk_roads_off():
    elements = [element("Scope", "heading 1"), element("short body")]
    chunker = StructuredElementChunker(enable_smart_bypass=True, small_document_threshold_chars=0)
    assert chunker.chunk(elements) == StructuredElementChunker().chunk(elements)
