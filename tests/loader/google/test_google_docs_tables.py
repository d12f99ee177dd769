from __future__ import annotations

from collections.abc import Callable

import pytest
from gdocs_builders import body, cell, item, lists, para, table

from kavo_ferrant.loader.google import GoogleDocsJSONLoader

Write = Callable[..., str]


def nested(*rows: list) -> dict:
    return table(*rows)


@pytest.mark.parametrize(
    ("node", "raw_table", "markdown_head"),
    [
        pytest.param(table(["a", "b"], ["c", "d"]), [["a", "b"], ["c", "d"]], "|    | a   | b   |", id="first-row-heads"),
        pytest.param(table(["a", "b"], ["H", "I"], ["e", "f"], header=1), [["a", "b"], ["H", "I"], ["e", "f"]], "|    | H   | I   |", id="flagged-header"),
        pytest.param(table([cell("w", colspan=2), "covered"], ["c", "d"]), [["w", "w"], ["c", "d"]], None, id="column-span"),
        pytest.param(
            table([cell("m", colspan=2, rowspan=2), "x", "r"], ["y", "z", "s"]),
            [["m", "m", "r"], ["m", "m", "s"]], None, id="two-by-two-merge",
        ),
        pytest.param(table(["a", "b"], [cell("last", rowspan=3), "q"]), [["a", "b"], ["last", "q"]], None, id="row-span-past-the-end"),
        pytest.param(table(["a", "b", cell("c", colspan=5)], ["d", "e", "f"]), [["a", "b", "c"], ["d", "e", "f"]], None, id="column-span-past-the-edge"),
        pytest.param(table([cell("a", colspan=0, rowspan=-2), "b"], ["c", "d"]), [["a", "b"], ["c", "d"]], None, id="spans-below-one"),
        pytest.param(table([cell("a", "", "  b")], ["c"]), [["a\n  b"], ["c"]], None, id="paragraphs-of-a-cell"),
        pytest.param(
            table([cell(nested(["x", "y"], ["z", ""]))], [cell(nested([" ", ""]))], ["k"]),
            [["x | y\nz | "], ["k"]], None, id="nested-tables-flattened",
        ),
        pytest.param(table(["a", ""], ["", ""], [" ", "b"]), [["a", ""], ["", "b"]], None, id="trimmed"),
        pytest.param(table(["a"], n_rows=4), [["a"]], "| a   |", id="rows-beyond-table-rows"),
        pytest.param(table(["a"], ["b"], n_rows=1), [["a"], ["b"]], None, id="table-rows-beyond-rows"),
        pytest.param(table(["", ""], ["k", "k"], ["v", "w"], header=0), [["k", "k"], ["v", "w"]], "|    | k   | k   |", id="blank-flagged-row-dropped"),
        pytest.param(table(["", ""], ["a", "b"], ["H", "I"], header=2), [["a", "b"], ["H", "I"]], "|    | H   | I   |", id="flagged-row-followed-through-trim"),
        pytest.param(table(["", "x"], ["y", "z"]), [["", "x"], ["y", "z"]], "|    |    | x   |", id="empty-label-kept"),
        pytest.param(table(["only", "row"]), [["only", "row"]], "| only   | row   |", id="single-row"),
    ],
)
def test_table_grid(write_doc: Write, node: dict, raw_table: list, markdown_head: str | None) -> None:
    [element] = GoogleDocsJSONLoader().load(write_doc(body(node)))
    assert element["structure"] == "table"
    assert element["metadata"]["raw_table"] == raw_table
    assert list(element["metadata"]) == ["source", "source_type", "loaded_datetime", "raw_table"]
    if markdown_head is not None:
        assert element["text"].split("\n")[0] == markdown_head


def test_markdown_of_a_flagged_header_keeps_rows_above_it_first(write_doc: Write) -> None:
    [element] = GoogleDocsJSONLoader().load(write_doc(body(table(["a", "b"], ["H", "I"], ["e", "f"], header=1))))
    assert element["text"] == (
        "|    | H   | I   |\n"
        "|---:|:----|:----|\n"
        "|  0 | a   | b   |\n"
        "|  1 | e   | f   |"
    )


def test_markdown_cells_keep_their_written_form(write_doc: Write) -> None:
    [element] = GoogleDocsJSONLoader().load(write_doc(body(table(["code", "price"], ["007", "1.50"], ["1e5", "2"]))))
    assert element["text"] == (
        "|    | code   | price   |\n"
        "|---:|:-------|:--------|\n"
        "|  0 | 007    | 1.50    |\n"
        "|  1 | 1e5    | 2       |"
    )


@pytest.mark.parametrize("node", [table(["", " "], ["\n", ""]), {"table": {"rows": 0}}, {"table": {}}], ids=["blank", "no-rows", "empty"])
def test_empty_tables_yield_nothing(write_doc: Write, node: dict) -> None:
    result = GoogleDocsJSONLoader().load(write_doc(body(node, para("after\n"))))
    assert [e["text"] for e in result] == ["after"]


def test_lists_inside_cells_get_no_number_and_leave_the_counter_alone(write_doc: Write) -> None:
    document = body(item("before"), table([cell(item("inside"))], ["x"]), item("after"), lists=lists(l=[("DECIMAL", "")]))
    result = GoogleDocsJSONLoader().load(write_doc(document))
    assert [e["text"] for e in result][0::2] == ["1. before", "2. after"]
    assert result[1]["metadata"]["raw_table"] == [["inside"], ["x"]]


@pytest.mark.parametrize(
    ("node", "path"),
    [
        ({"table": {"tableRows": {"a": 1}}}, r"body\.content\[0\]\.table\.tableRows: expected an array, got object"),
        ({"table": {"tableRows": [5]}}, r"tableRows\[0\]: expected an object, got number"),
        ({"table": {"tableRows": [{"tableCells": [{"tableCellStyle": {"columnSpan": 1.5}}]}]}}, r"columnSpan: expected a whole number"),
        ({"table": {"rows": "2", "tableRows": []}}, r"table\.rows: expected a whole number, got string"),
    ],
)
def test_table_values_of_the_wrong_kind(write_doc: Write, node: dict, path: str) -> None:
    with pytest.raises(TypeError, match=path):
        GoogleDocsJSONLoader().load(write_doc(body(node)))
