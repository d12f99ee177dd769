"""Tables inside table cells, however deep: every word reaches the outer grid or the page is refused with the loader's
error, and what stands in an inner table outside its cells (text between <table> and <tr>) is kept."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.html.exception import HtmlLoadException
from kavo_ferrant.loader.html.utils import table_utils
from kavo_ferrant.parser.html import HTMLFlatParser, HTMLNestedParser

JSOUP_FRAGMENT = "<table><tr><td><table><tr><!--Comment--><table><p>Why am I here?</p></tr></table></td></tr></table>"


def nested_tables(depth: int, between: bool = False) -> str:
    """`depth` tables, each in the one cell of the one before, a word of its own in each cell; with `between`, a
    word of its own between each <table> and its <tr>."""
    markup = "end"
    for level in reversed(range(depth)):
        markup = f"<table>{f'between{level}' if between else ''}<tr><td>cell{level} {markup}</td></tr></table>"
    return f"<html><body>{markup}</body></html>"


def _words(elements: list[dict], prefix: str) -> set[str]:
    return {word for element in elements for word in re.findall(rf"\b{prefix}\d+\b", element["text"])}


def _nested_words(page: str, prefix: str) -> set[str]:
    return _words(HTMLNestedParser().parse(HTMLNestedLoader().load(page)), prefix)


@pytest.mark.parametrize("depth", [200, 300])
def test_tables_nested_hundreds_deep_read_whole_on_the_nested_road_and_are_refused_on_the_flat(depth: int) -> None:
    page = nested_tables(depth)

    [table] = HTMLNestedLoader().load(page)
    [[cell]] = table["content"][0]["table_content"]
    assert cell.split() == [*(f"cell{level}" for level in range(depth)), "end"]
    assert _nested_words(page, "cell") == {f"cell{level}" for level in range(depth)}
    with pytest.raises(HtmlLoadException, match=r"nests deeper than the limit of 512 levels \(MAX_NESTING_DEPTH\)$"):
        HTMLFlatLoader().load(page)


def test_tables_nested_past_what_the_parser_keeps_are_refused_on_the_nested_road() -> None:
    """The HTML parser drops what stands past its depth: such a page is refused, not read in part."""
    with pytest.raises(HtmlLoadException, match=r"the page nests deeper than the \d+ levels the HTML parser reads"):
        HTMLNestedLoader().load(nested_tables(1_000))


@pytest.mark.parametrize("depth", [2, 10, 100])
def test_text_between_an_inner_tables_start_and_its_first_row_is_kept(depth: int) -> None:
    page = nested_tables(depth, between=True)
    every = {f"between{level}" for level in range(depth)}

    assert _nested_words(page, "between") == every
    assert _words(HTMLFlatParser().parse(HTMLFlatLoader().load(page)), "between") == every


@pytest.mark.parametrize(
    ("cell", "text"),
    [
        ("<table>Total<tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "Total; a b; c"),
        ("<table><caption>Cap</caption><tr><td>a</td></tr></table>", "Cap; a"),
        ("<table><tbody>stray <td>loose</td><tr><td>a</td></tr></tbody></table>", "stray loose; a"),
        ("<table><tr>in row<td>a</td></tr></table>", "in row; a"),
        ("<table><tr><td></td></tr><tr><td> </td></tr></table>after", "after"),
        ("<table>\n<tr><td>a</td></tr>\n</table>", "a"),
    ],
    ids=["text-before-rows", "caption", "in-a-section-with-a-loose-cell", "in-a-row", "blank-rows", "white-space-only"],
)
def test_an_inner_tables_text_outside_its_cells_leads_the_line_of_its_words(cell: str, text: str) -> None:
    [table] = HTMLNestedLoader().load(f"<html><body><table><tr><td>{cell}</td><td>x</td></tr></table></body></html>")
    assert table["content"][0]["table_content"] == [[text, "x"]]


@pytest.mark.parametrize(("loader", "parser"), [(HTMLNestedLoader, HTMLNestedParser), (HTMLFlatLoader, HTMLFlatParser)])
def test_the_jsoup_fragment_reads_its_words(tmp_path: Path, loader, parser) -> None:
    page = tmp_path / "fragment.html"
    page.write_text(JSOUP_FRAGMENT, encoding="utf-8")
    texts = [element["text"] for element in parser().parse(loader().load(str(page)))]
    assert any("Why am I here?" in text for text in texts), texts


def test_a_failure_inside_a_cell_fails_the_page_instead_of_emptying_the_table(monkeypatch: pytest.MonkeyPatch) -> None:
    def broken(node):
        raise RuntimeError("cell text failed")

    monkeypatch.setattr(table_utils, "_node_parts", broken)
    with pytest.raises(HtmlLoadException, match="cell text failed"):
        HTMLNestedLoader().load(nested_tables(2))
