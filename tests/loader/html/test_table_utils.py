"""The selector-based table grid of the nested tree and its pipe-table rendering."""

from __future__ import annotations

import logging
from collections.abc import Callable

import pytest
from scrapy.http import HtmlResponse

from kavo_ferrant.loader.html.utils import span_grid, table_utils
from kavo_ferrant.loader.html.utils.table_utils import TableUtils

Page = Callable[[str], HtmlResponse]


def _table(page: Page, markup: str) -> dict:
    return TableUtils(page(markup).css("body > table")[0]).get_table()


@pytest.mark.parametrize(
    ("markup", "grid"),
    [
        ("<tr><td rowspan='2'>A</td><td>B</td></tr><tr><td>C</td></tr>", [["A", "B"], ["A", "C"]]),
        ("<tr><th>a</th><th>b</th><th>c</th></tr><tr><td>1</td><td>2</td></tr>", [["a", "b", "c"], ["1", "2", ""]]),
        (
            "<tr><td rowspan='2' colspan='2'>A</td></tr><tr><td>B</td><td>C</td></tr>",
            [["A", "A", ""], ["A", "A", "B"]],
        ),
        ("<tr><td>A</td><td colspan='3'>B</td></tr>", [["A", "B"]]),
        ("<tr><td rowspan='0'>A</td><td>B</td></tr><tr><td>C</td></tr><tr><td>D</td></tr>", [["A", "B"], ["A", "C"], ["A", "D"]]),
        ("<tr><td>a</td><td>b</td><td>c</td></tr><tr><td colspan='0'>X</td><td>lost</td></tr>", [["a", "b", "c"], ["X", "X", "X"]]),
        ("<tr><td>Hello <b>world</b><br></td></tr>", [["Hello world"]]),
        ("<tr></tr><tr><td>only</td></tr>", [["only"]]),
        ("<tr><td>x<table><tr><td>in</td></tr></table></td></tr>", [["x in"]]),
    ],
    ids=["rowspan", "ragged", "block-span", "last-colspan", "rowspan-0", "colspan-0", "joined-pieces", "empty-tr", "nested"],
)
def test_grid_fills_spans_by_the_table_rules(page: Page, markup: str, grid: list[list[str]]) -> None:
    assert _table(page, f"<table>{markup}</table>")["table_content"] == grid


def test_worked_example_renders_one_section(page: Page) -> None:
    table = _table(
        page,
        "<table><thead><tr><th>Item</th><th>Qty</th></tr></thead><tbody><tr><td>Apple</td><td>3</td></tr>"
        "<tr><td>Pear</td><td>12</td></tr></tbody><tfoot><tr><td>Total</td><td>15</td></tr></tfoot></table>",
    )
    assert table["table_meta"] == {
        "table_row_type": ["header", "body", "body", "footer"],
        "max_char_count_per_column": [5, 3],
    }
    assert TableUtils.convert_to_texts(table) == [
        "| Item  | Qty |\n|-------|-----|\n| Apple | 3   |\n| Pear  | 12  |\n| Total | 15  |\n"
    ]


def test_body_first_rows_get_data_labels_and_widths_grow(page: Page) -> None:
    table = _table(page, "<table><tr><td>A</td><td>B</td></tr><tr><td>C</td><td>D</td></tr></table>")
    assert TableUtils.convert_to_texts(table) == [
        "| Data 1 | Data 2 |\n|--------|--------|\n| A      | B      |\n| C      | D      |\n"
    ]
    assert table["table_meta"]["max_char_count_per_column"] == [6, 6]


@pytest.mark.parametrize(
    ("row", "expected"),
    [
        ("<thead><tr><td>a</td></tr></thead>", "header"),
        ("<tfoot><tr><th>a</th></tr></tfoot>", "footer"),
        ("<tbody><tr><th>a</th></tr></tbody>", "header"),
        ("<tr><th>a</th><td>b</td></tr>", "body"),
        ("<tr><th>a<table><tr><td>x</td></tr></table></th></tr>", "body"),
    ],
)
def test_row_types(page: Page, row: str, expected: str) -> None:
    assert _table(page, f"<table>{row}</table>")["table_meta"]["table_row_type"] == [expected]


def test_sections_split_at_header_rows_after_body_rows_and_footers_end_theirs(page: Page) -> None:
    table = {
        "table_meta": {"table_row_type": ["header", "body", "footer", "header", "body"], "max_char_count_per_column": [1]},
        "table_content": [["h"], ["b"], ["f"], ["H"], ["B"]],
    }
    assert TableUtils.convert_to_texts(table) == ["| h |\n|---|\n| b |\n| f |\n", "| H |\n|---|\n| B |\n"]


def test_no_rows_gives_empty_lists_and_one_empty_text(page: Page) -> None:
    table = _table(page, "<table></table>")
    assert table == {"table_meta": {"table_row_type": [], "max_char_count_per_column": []}, "table_content": []}
    assert TableUtils.convert_to_texts(table) == [""]


@pytest.mark.parametrize(
    ("spans", "content"),
    [
        ("rowspan='2px'", [["A", "B"], ["A", "C"]]),
        ("rowspan=''", [["A", "B"], ["C", ""]]),
        ("colspan='2.0'", [["A", "A", "B"], ["C", "", ""]]),
        ("colspan='0x2'", [["A", "A"], ["C", ""]]),
        ("colspan=''", [["A", "B"], ["C", ""]]),
        ("colspan='-1'", [["A", "B"], ["C", ""]]),
    ],
    ids=["unit-rowspan", "empty-rowspan", "decimal-colspan", "hex-colspan", "empty-colspan", "negative-colspan"],
)
def test_spans_that_are_no_plain_integer_read_as_browsers_read_them(
    page: Page, capsys: pytest.CaptureFixture[str], spans: str, content: list[list[str]]
) -> None:
    table = _table(page, f"<table><tr><td {spans}>A</td><td>B</td></tr><tr><td>C</td></tr></table>")
    assert table["table_content"] == content
    assert capsys.readouterr().out == ""


def test_a_table_over_the_budget_is_logged_and_gives_the_failed_result(
    page: Page, monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str], caplog: pytest.LogCaptureFixture
) -> None:
    monkeypatch.setattr(span_grid, "MAX_GRID_SLOTS", 2)
    with caplog.at_level(logging.WARNING, logger=table_utils.__name__):
        table = _table(page, "<table><tr><td>A</td><td>B</td><td>C</td></tr></table>")
    assert table == {"table_meta": {}, "table_content": []}
    assert capsys.readouterr().out == ""
    assert caplog.records[0].getMessage().startswith("Error in get_table: table of 1 rows")


def test_row_helpers_call_the_engine_rules(page: Page) -> None:
    utils = TableUtils(page("<table></table>").css("table")[0])
    row = page("<table><tr><td colspan='3'>a</td><td colspan='9'>b</td></tr></table>").css("td")
    utils.update_col_count(list(row), [4, 2])
    assert utils.colcount == 3 + 1 + 2
    grid = [["", ""], ["", ""]]
    utils._populate_table_cells(grid, "v", 1, 1, 5, 5)
    assert grid == [["", ""], ["", "v"]] and utils.rowspans == {1: 5}
