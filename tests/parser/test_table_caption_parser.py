from __future__ import annotations

import copy

import pytest

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.parser.table import TableCaptionParser
from kavo_ferrant.parser.table.table_caption_parser import (
    curry_lower_caption_extractor,
    curry_upper_caption_extractor,
)

TABLE = "| 0 |\n|---|"


def parse(elements: list[dict], **kwargs) -> list[tuple[str, str]]:
    return [(e["structure"], e["text"]) for e in TableCaptionParser().parse(elements, **kwargs)]


def test_upper_caption_by_default_skipping_invisible_structures(make) -> None:
    elements = [
        make.element("Tabel 1. Daftar", "paragraph"),
        make.element("page 2", "header"),
        make.element("  ", "paragraph"),
        make.element(TABLE, "table"),
        make.element("After.", "paragraph"),
    ]
    before = copy.deepcopy(elements)
    result = TableCaptionParser().parse(elements)
    assert elements == before
    assert [(e["structure"], e["text"]) for e in result] == [
        ("paragraph", "Tabel 1. Daftar"),
        ("header", "page 2"),
        ("table", "Tabel 1. Daftar\n\n" + TABLE),
        ("paragraph", "After."),
    ]
    assert result[2]["metadata"]["upper_table_caption"] == "Tabel 1. Daftar"
    assert "lower_table_caption" not in result[2]["metadata"]


@pytest.mark.parametrize(
    ("structures", "captioned"),
    [
        (["table", "paragraph"], []),
        (["paragraph", "table", "table"], [1]),
        (["title", "table"], [1]),
        (["heading 2", "table"], [1]),
        (["uncategorized", "table"], [1]),
    ],
    ids=["table-first", "table-after-table", "title", "heading", "uncategorized"],
)
def test_which_tables_get_an_upper_caption(make, structures: list[str], captioned: list[int]) -> None:
    elements = [make.element(TABLE if s == "table" else f"text {i}", s) for i, s in enumerate(structures)]
    result = TableCaptionParser().parse(elements)
    assert [i for i, e in enumerate(result) if "upper_table_caption" in e["metadata"]] == captioned


def test_joining_up_to_max_elements_and_below_the_length(make) -> None:
    elements = [make.element(t, "paragraph") for t in ("far", "b" * 10, "near")] + [make.element(TABLE, "table")]
    assert parse(elements, max_caption_elements=3)[-1][1] == "far\n" + "b" * 10 + "\nnear\n\n" + TABLE
    # "near" (4) + "b"*10 (10) reaches 14: joining stops there, far is not reached
    assert parse(elements, max_caption_elements=3, max_caption_length=14)[-1][1] == "near\n\n" + TABLE
    assert parse(elements, max_caption_elements=0)[-1][1] == "near\n\n" + TABLE


def test_length_limit_and_default_extractors(make) -> None:
    exact = "x" * 399 + "."
    long = "First sentence. " + "y" * 390 + ". Last one."
    table = make.element(TABLE, "table")
    assert parse([make.element(exact, "paragraph"), table])[1][1] == exact + "\n\n" + TABLE
    assert parse([make.element(long, "paragraph"), table])[1][1] == "Last one.\n\n" + TABLE
    assert parse([make.element(long, "paragraph"), table], remove_caption_from_element=True) == [
        ("paragraph", long[: -len(" Last one.")]),
        ("table", "Last one.\n\n" + TABLE),
    ]


def test_removal_takes_captions_out_of_their_sources(make) -> None:
    elements = [
        make.element("Upper", "title"),
        make.element(TABLE, "table"),
        make.element("Source: BPS. More text", "paragraph"),
    ]
    kwargs = {"lower_element_is_caption": True, "remove_caption_from_element": True}
    assert parse(elements, **kwargs) == [("table", "Upper\n\n" + TABLE + "\n\nSource: BPS. More text")]


def test_given_extractor_remainder_replaces_the_source(make) -> None:
    elements = [make.element("z" * 500, "paragraph"), make.element(TABLE, "table")]
    assert parse(elements, upper_caption_extractor=lambda text: ("cap", "rest")) == [
        ("paragraph", "rest"),
        ("table", "cap\n\n" + TABLE),
    ]
    assert parse(elements, upper_caption_extractor=lambda text: ("cap", "")) == [("table", "cap\n\n" + TABLE)]


def test_paragraph_between_two_tables(make) -> None:
    elements = [make.element(TABLE, "table"), make.element("Between", "paragraph"), make.element(TABLE, "table")]
    kept = TableCaptionParser().parse(elements, lower_element_is_caption=True)
    assert [e["text"] for e in kept] == [TABLE + "\n\nBetween", "Between", "Between\n\n" + TABLE]

    removed = TableCaptionParser().parse(elements, lower_element_is_caption=True, remove_caption_from_element=True)
    # the emptied paragraph gives the first table no lower caption at all
    assert [e["text"] for e in removed] == [TABLE, "Between\n\n" + TABLE]
    assert "lower_table_caption" not in removed[0]["metadata"]


def test_dotted_leader_above_a_table_gives_no_caption(make) -> None:
    leader = ". " * 250
    elements = [make.element(leader, "paragraph"), make.element(TABLE, "table"), make.element("x", "paragraph")]
    for kwargs in ({}, {"remove_caption_from_element": True}):
        result = TableCaptionParser().parse(elements, **kwargs)
        assert [e["text"] for e in result] == [leader, TABLE, "x"]
        assert "upper_table_caption" not in result[1]["metadata"]


def test_an_existing_upper_caption_is_replaced(make) -> None:
    table = make.element("Sales\n\n" + TABLE, "table", upper_table_caption="Sales")
    result = TableCaptionParser().parse([make.element("Tabel 2", "paragraph"), table])
    assert result[1]["metadata"]["upper_table_caption"] == "Tabel 2"


@pytest.mark.parametrize(
    ("remove", "text", "expected"),
    [
        (False, "One. Two!", (" Two!", "One. Two!")),
        (True, "One. Two!", (" Two!", "One.")),
        (True, "no terminator", ("no terminator", "")),
        (True, " .. ? ", ("", " .. ? ")),
    ],
    ids=["keep", "remove", "no-terminator", "terminators-only"],
)
def test_upper_extractor(remove: bool, text: str, expected: tuple[str, str]) -> None:
    assert curry_upper_caption_extractor(remove)(text) == expected


@pytest.mark.parametrize(
    ("remove", "text", "expected"),
    [
        (False, "Rp 1.5 juta. Next", ("Rp 1.", "Rp 1.5 juta. Next")),
        (True, "First! Second.", ("First!", "Second.")),
        (True, "no terminator", ("no terminator", "")),
    ],
    ids=["decimal-point-ends-it", "remove", "no-terminator"],
)
def test_lower_extractor(remove: bool, text: str, expected: tuple[str, str]) -> None:
    assert curry_lower_caption_extractor(remove)(text) == expected


@pytest.mark.parametrize(
    "kwargs",
    [{"max_caption_length": None}, {"upper_caption_extractor": lambda text: ("only one",)}],
    ids=["null-limit", "extractor-one-value"],
)
def test_bad_options_fail_as_unexpected(make, kwargs: dict) -> None:
    elements = [make.element("w" * 500, "paragraph"), make.element(TABLE, "table")]
    with pytest.raises(UnexpectedError):
        TableCaptionParser().parse(elements, **kwargs)
