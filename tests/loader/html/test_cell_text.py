"""What a table cell says, on both roads: inline markup keeps the white space it stands in, a table inside a cell is
written once as the line of its words, and an empty table is skipped without a word on the console."""

from __future__ import annotations

import ast
import logging
import re
from pathlib import Path

import pytest

import kavo_ferrant
from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.html.utils import flat_table_utils
from kavo_ferrant.parser.html import HTMLFlatParser, HTMLNestedParser


def _page(body: str) -> str:
    return f"<html><body>{body}</body></html>"


def _nested_grid(body: str) -> list[list[str]]:
    [table] = [node for node in HTMLNestedLoader().load(_page(body)) if node.get("tag") == "table"]
    return table["content"][0]["table_content"]


CELLS = {
    "link-between-words": (
        "She shot him on <a href='/d'>New Year's Eve</a> in 1946",
        "She shot him on New Year's Eve in 1946",
    ),
    "split-by-line-breaks": ("on\n<A HREF='/d'>New Year's Eve</A>\nin 1946", "on New Year's Eve in 1946"),
    "doubled-spaces": ("on  <em>New  Year's</em>  Eve", "on New Year's Eve"),
    "markup-joined-to-words": ("<b>bold</b><i>face</i>d", "boldfaced"),
    "nested-inline-markup": ("a <span><b>b</b> <i>c</i></span> d", "a b c d"),
    "line-break-element": ("one<br>two<BR/>three", "one two three"),
    "blocks": ("<p>first</p><p>second</p><div><p>third</p></div>", "first second third"),
    "character-references": ("<b>R&amp;D</b> &lt;x&gt;", "R&D <x>"),
    "comment-between-words": ("one<!-- note --> <b>two</b>", "one two"),
}


@pytest.mark.parametrize(("cell", "text"), CELLS.values(), ids=CELLS.keys())
def test_the_nested_road_keeps_the_white_space_inline_markup_stands_in(cell: str, text: str) -> None:
    assert _nested_grid(f"<table><tr><td>{cell}</td><td>x</td></tr></table>") == [[text, "x"]]


INNER = (
    "<table><tr><th>Name</th><th>Scores</th></tr>"
    "<tr><td>Ann</td><td>Scores: <table><thead><tr><th colspan='2'>Quiz</th></tr></thead>"
    "<tr><td>one &amp; two</td><td>three</td></tr><tr><td>four</td></tr></table> after</td></tr></table>"
)


def test_a_table_in_a_cell_is_written_once_as_the_line_of_its_words() -> None:
    assert _nested_grid(INNER) == [["Name", "Scores"], ["Ann", "Scores: Quiz; one & two three; four after"]]
    [flat] = HTMLFlatLoader().load(_page(INNER))
    assert flat["metadata"]["raw_table"] == [["Name", "Scores"], ["Ann", "Scores:\nQuiz; one & two three; four\nafter"]]
    assert "<table" not in flat["text"] and "\\|" not in flat["text"]


def test_a_table_deeper_in_a_cell_is_read_alike() -> None:
    inner = "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
    body = f"<table><tr><td><div>in {inner}</div></td></tr></table>"
    assert _nested_grid(body) == [["in a b; c"]]
    [flat] = HTMLFlatLoader().load(_page(body))
    assert flat["metadata"]["raw_table"][1:] == [["in\na b; c"]]


def _form(depth: int) -> str:
    """A form whose body is tables of tables: each cell of a level holds a small table of the next."""
    if depth == 0:
        return "word"
    cell = f"label {depth} {_form(depth - 1)}"
    return f"<table><tr><td>{cell}</td><td>{cell}</td></tr><tr><td colspan='2'>{cell}</td></tr></table>"


@pytest.mark.parametrize("depth", [2, 4])
def test_text_of_tables_of_tables_grows_with_their_words(depth: int) -> None:
    page = _page(_form(depth))
    words = len(re.sub(r"<[^>]+>", " ", _form(depth)).split())
    for loader, parser in ((HTMLFlatLoader, HTMLFlatParser), (HTMLNestedLoader, HTMLNestedParser)):
        written = sum(len(element["text"]) for element in parser().parse(loader().load(page)))
        # The outer grid repeats its spanned cell and pads its columns; inner tables add no more than their words.
        assert written < 20 * words, (loader.__name__, written, words)


@pytest.mark.parametrize("road", ["flat", "nested"])
def test_an_empty_table_is_logged_and_the_rest_loads(
    road: str, capsys: pytest.CaptureFixture[str], caplog: pytest.LogCaptureFixture
) -> None:
    loader, parser = {"flat": (HTMLFlatLoader, HTMLFlatParser), "nested": (HTMLNestedLoader, HTMLNestedParser)}[road]
    with caplog.at_level(logging.DEBUG, logger=flat_table_utils.__name__):
        elements = parser().parse(loader().load(_page("<p>before</p><table></table><TABLE> </TABLE><p>after</p>")))
    assert [e["text"] for e in elements if e["text"]][-2:] == ["before", "after"]
    assert capsys.readouterr().out == ""
    if road == "flat":
        assert [r.getMessage() for r in caplog.records] == ["A table without rows gives no table"] * 2


def test_the_library_writes_nothing_to_standard_output() -> None:
    package = Path(kavo_ferrant.__file__).parent
    printing = [
        f"{path.relative_to(package)}:{node.lineno}"
        for path in package.rglob("*.py")
        for node in ast.walk(ast.parse(path.read_text(encoding="utf-8")))
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "print"
    ]
    assert printing == []
