from __future__ import annotations

import pytest

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.model.element import Element

BASE = {"source": "guide.txt", "source_type": "txt", "loaded_datetime": "2024-05-06 07:08:09"}
HEADING_KEYS = ("title", "heading 1", "heading 2", "heading 3", "heading 4", "heading 5", "heading 6")


def chunks_of(*texts, structure="uncategorized"):
    return [Element(text=text, structure=structure, metadata=BASE) for text in texts]


def with_headings(chunks, flag=True):
    StructuredElementChunker()._add_hierarchical_element_metadata(chunks, flag)
    return [
        (chunk.text, {key: getattr(chunk.metadata, key) for key in HEADING_KEYS if hasattr(chunk.metadata, key)})
        for chunk in chunks
    ]


def test_four_chunk_example():
    chunks = chunks_of(
        "# Guide\n## Setup\nInstall it.",
        "### Options\nPick some.",
        "## Usage\nRun it.",
        "Keep going.",
    )
    assert with_headings(chunks) == [
        ("Guide\nSetup\nInstall it.", {"title": "Guide", "heading 1": "Setup"}),
        ("Guide\nSetup\n\nOptions\nPick some.", {"title": "Guide", "heading 1": "Setup", "heading 2": "Options"}),
        ("Guide\n\nUsage\nRun it.", {"title": "Guide", "heading 1": "Usage"}),
        ("Guide\nUsage\n\nKeep going.", {"title": "Guide", "heading 1": "Usage"}),
    ]


@pytest.mark.parametrize("flag", [False, None], ids=["false", "null"])
def test_without_the_flag_marks_go_and_keys_stay_but_nothing_is_put_in_front(flag):
    chunks = chunks_of("# Guide\nIntro", "## Setup\nBody", ". More body")
    assert with_headings(chunks, flag) == [
        ("Guide\nIntro", {"title": "Guide"}),
        ("Setup\nBody.", {"title": "Guide", "heading 1": "Setup"}),
        ("More body", {"title": "Guide", "heading 1": "Setup"}),
    ]


def test_chunks_before_the_first_heading_get_nothing():
    assert with_headings(chunks_of("plain", "# T\nbody")) == [("plain", {}), ("T\nbody", {"title": "T"})]


@pytest.mark.parametrize(
    ("line", "expected"),
    [
        pytest.param("#text", ("#text", {}), id="no-blank"),
        pytest.param("#  two blanks", ("#  two blanks", {}), id="two-blanks"),
        pytest.param("# ", ("# ", {}), id="nothing-after"),
        pytest.param("######## eight", ("######## eight", {}), id="eight-marks"),
        pytest.param("####### six", ("six", {"heading 6": "six"}), id="seven-marks-is-heading-6"),
        pytest.param("# x\r", ("x\r", {"title": "x\r"}), id="carriage-return-counts"),
    ],
)
def test_heading_lines(line, expected):
    assert with_headings(chunks_of(line)) == [expected]


def test_two_headings_of_one_level_in_a_chunk():
    assert with_headings(chunks_of("# T\nx", "## A\n## B\ny")) == [
        ("T\nx", {"title": "T"}),
        ("T\n\nA\nB\ny", {"title": "T", "heading 1": "B"}),
    ]


def test_path_is_cut_by_insertion_order_not_by_level():
    chunks = chunks_of("# T\n## A\n#### B\nx", "## C\ny", "### Q2\nz", "## P1\nw", "### Q2b\nv")
    assert [metadata for _, metadata in with_headings(chunks)] == [
        {"title": "T", "heading 1": "A", "heading 3": "B"},
        {"title": "T", "heading 1": "C"},
        {"title": "T", "heading 1": "C", "heading 2": "Q2"},
        {"title": "T", "heading 1": "P1"},
        {"title": "T", "heading 1": "P1", "heading 2": "Q2b"},
    ]


def test_deeper_heading_first_keeps_its_place_in_front():
    assert with_headings(chunks_of("#### B\nx", "## A\ny", "tail", "### C\nz")) == [
        ("B\nx", {"heading 3": "B"}),
        ("B\n\nA\ny", {"heading 3": "B", "heading 1": "A"}),
        ("B\nA\n\ntail", {"heading 3": "B", "heading 1": "A"}),
        ("B\nA\n\nC\nz", {"heading 3": "B", "heading 1": "A", "heading 2": "C"}),
    ]


def test_leading_punctuation_moves_to_the_previous_finished_chunk():
    chunks = chunks_of("# T\nFirst", "! Second", "? Third")
    chunks[1].structure = "table"
    assert [text for text, _ in with_headings(chunks)] == ["T\nFirst!", "T\n\nSecond?", "T\n\nThird"]


def test_first_chunk_keeps_its_leading_punctuation():
    assert with_headings(chunks_of(". start")) == [(". start", {})]


def test_paragraph_line_that_looks_like_a_title_is_taken_for_one():
    chunks = StructuredElementChunker().chunk(
        [{"text": "# not really", "structure": "paragraph", "metadata": BASE}, {"text": "body", "metadata": BASE}]
    )
    assert chunks[0]["text"] == "not really\n\nbody"
    assert chunks[0]["metadata"]["title"] == "not really"
