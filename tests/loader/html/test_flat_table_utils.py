"""Text grids of the flat loader's row elements."""

from __future__ import annotations

import logging
from typing import Any

import pytest

from kavo_ferrant.loader.html.utils import flat_table_utils
from kavo_ferrant.loader.html.utils.flat_table_utils import FlatTableUtils
from kavo_ferrant.model.element import Element

HEAD = {"source": "result", "source_type": "html", "loaded_datetime": "2026-01-01 00:00:00"}


def cell(text: str, tag: str = "td", **spans: Any) -> Element:
    return Element(text=text, metadata={**HEAD, "html_tags": [tag], **spans})


def row(*cells: Element, section: str | None = None) -> Element:
    tags = [section, "tr"] if section else ["tr"]
    return Element(text="", metadata={**HEAD, "html_tags": tags, "row_item": list(cells)})


@pytest.mark.parametrize(
    ("rows", "tables"),
    [
        ([row(cell("a"), cell("b")), row(cell("c"), cell("d"))], [[["Data 1", "Data 2"], ["a", "b"], ["c", "d"]]]),
        ([row(cell("X", colspan="3"))], [[["Data 1"], ["X"]]]),
        ([row(cell("X", colspan="2")), row(cell("A"), cell("B"))], [[["Data 1", "Data 2"], ["X", "X"], ["A", "B"]]]),
        ([row(cell("A", rowspan="2"), cell("B")), row(cell("C"))], [[["Data 1", "Data 2"], ["A", "B"], ["A", "C"]]]),
        (
            [row(cell("A", rowspan="2", colspan="2"), cell("B")), row(cell("C"), cell("D"))],
            [[["Data 1", "Data 2", "Data 3"], ["A", "A", "B"], ["A", "A", "C"]]],
        ),
        (
            [
                row(cell("H1", "th"), cell("H2", "th"), section="thead"),
                row(cell("h1"), cell("h2"), section="thead"),
                row(cell("a"), cell("b")),
            ],
            [[["H1\nh1", "H2\nh2"], ["a", "b"]]],
        ),
        (
            [row(cell("H", "th")), row(cell("f"), section="tfoot"), row(cell("b"))],
            [[["H"], ["b"], ["f"]]],
        ),
        (
            [row(cell("a")), row(cell("H", "th")), row(cell("b"))],
            [[["Data 1"], ["a"]], [["H"], ["b"]]],
        ),
        ([row(cell("A", rowspan=" 2 "), cell("B")), row(cell("C"))], [[["Data 1", "Data 2"], ["A", "B"], ["A", "C"]]]),
    ],
    ids=["plain", "last-colspan", "colspan-row", "rowspan", "block", "thead-merge", "tfoot-last", "split", "blanks"],
)
def test_tables_from_rows(rows: list[Element], tables: list[list[list[str]]]) -> None:
    assert FlatTableUtils().generate_tables(rows) == tables


def test_rows_are_not_changed() -> None:
    rows = [row(cell("A", rowspan="2"), cell("B")), row(cell("C"))]
    before = [r.model_copy(deep=True) for r in rows]
    FlatTableUtils().generate_tables(rows)
    assert rows == before


@pytest.mark.parametrize(
    ("spans", "table"),
    [
        ({"rowspan": "x"}, [["A", "B"], ["C", ""]]),
        ({"rowspan": "2.5"}, [["A", "B"], ["A", "C"]]),
        ({"colspan": "2px"}, [["A", "A", "B"], ["C", "", ""]]),
        ({"colspan": "-1"}, [["A", "B"], ["C", ""]]),
        ({"colspan": ""}, [["A", "B"], ["C", ""]]),
    ],
    ids=["letter-rowspan", "decimal-rowspan", "unit-colspan", "negative-colspan", "empty-colspan"],
)
def test_spans_that_are_no_plain_integer_read_as_browsers_read_them(
    spans: dict[str, str], table: list[list[str]], capsys: pytest.CaptureFixture[str]
) -> None:
    rows = [row(cell("A", **spans), cell("B")), row(cell("C"))]
    header = [f"Data {column + 1}" for column in range(len(table[0]))]
    assert FlatTableUtils().generate_tables(rows) == [[header, *table]]
    assert capsys.readouterr().out == ""


def test_failures_are_logged_never_printed(
    capsys: pytest.CaptureFixture[str], caplog: pytest.LogCaptureFixture
) -> None:
    rowless = Element(text="", metadata={**HEAD, "html_tags": ["tr"]})
    with caplog.at_level(logging.DEBUG, logger=flat_table_utils.__name__):
        assert FlatTableUtils().generate_tables([]) == []
        assert FlatTableUtils().generate_tables([rowless]) == []
    assert capsys.readouterr().out == ""
    assert [record.levelname for record in caplog.records] == ["DEBUG", "WARNING"]
    assert caplog.records[1].getMessage().startswith("Error in generate_elements: ")


@pytest.mark.parametrize(
    ("tags", "expected"),
    [(["tfoot", "tr"], "footer"), (["tr"], "header")],
)
def test_row_types_of_rows_without_cells_and_th_in_tfoot(tags: list[str], expected: str) -> None:
    footer_row = Element(text="", metadata={**HEAD, "html_tags": tags, "row_item": [cell("a", "th")]})
    assert FlatTableUtils._extract_table_row_type([footer_row]) == [expected]


def test_filter_table_splits_rows_from_others() -> None:
    row_element = Element(text="", metadata={**HEAD, "html_tags": ["table", "tr"]})
    table_only = Element(text="c", metadata={**HEAD, "html_tags": ["table"]})
    untagged = Element(text="t", metadata=HEAD)
    assert FlatTableUtils.filter_table([row_element, table_only, untagged]) == ([row_element], [table_only, untagged])


def test_table_media_gathers_each_image_once_and_skips_elements_without_media() -> None:
    image = Element(text="[m1]", metadata={**HEAD, "html_tags": ["img"], "media": [{"media_id": "m1"}]})
    caption = Element(text="Total", metadata={**HEAD, "html_tags": ["caption"]})
    table = Element(text="| Total | [m1] |", metadata=HEAD)
    updated, images = FlatTableUtils.find_and_update_table_media(table, [image, image, caption])
    assert images == [image, caption]
    assert updated.metadata.media == [{"media_id": "m1"}]
    assert not hasattr(table.metadata, "media")


def test_row_helpers_follow_the_engine_rules() -> None:
    utils = FlatTableUtils()
    utils._update_col_count([cell("a", colspan="0"), cell("b", colspan="4"), cell("c", colspan="x")], [3])
    assert utils.colcount == 1 + 4 + 1 + 1
    grid = [["", "", ""]]
    utils._populate_table_cell(grid, "v", 0, -2, 1, 9)
    assert grid == [["v", "v", "v"]] and utils.rowspans == {-2: 1, -1: 1, 0: 1, 1: 1, 2: 1}
