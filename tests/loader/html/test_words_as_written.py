"""Every word of a page once, as written: inline runs, content of a table outside its cells, stray rows."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.parser.html import HTMLFlatParser, HTMLNestedParser


def page(body: str) -> str:
    return f"<html><head></head><body>{body}</body></html>"


def flat_texts(source: str) -> list[str]:
    return [element["text"] for element in HTMLFlatParser().parse(HTMLFlatLoader().load(source))]


def nested_texts(source: str) -> list[str]:
    return [element["text"] for element in HTMLNestedParser().parse(HTMLNestedLoader().load(source))]


def words(texts: list[str]) -> list[str]:
    return " ".join(texts).split()


INLINE_RUNS = [
    ("<p>Head<em>ing</em> and more</p>", ["Heading", "and", "more"]),
    ("<h2>H<sub>2</sub>O and E=mc<sup>2</sup></h2>", ["H2O", "and", "E=mc2"]),
    ("<div>Head<em>ing</em></div>", ["Heading"]),
    ("<div><span>Ko</span><span>ran</span> <b>bold</b> <i>x</i></div>", ["Koran", "bold", "x"]),
    ("<li>un<abbr>b</abbr>roken<code>()</code></li>", ["unbroken()"]),
    ("<p>inner <em>deep<b>er</b></em>most</p>", ["inner", "deepermost"]),
    ("<p>Head<!-- note --><em>ing</em><script>x()</script>s</p>", ["Headings"]),
    ("<p>one<br>two</p>", ["one", "two"]),
    ("<div>block<div>apart</div><p>and</p>this</div>", ["block", "apart", "and", "this"]),
    ("<P>Head<EM>ing</EM> <SPAN>as</SPAN><SPAN>one</SPAN></P>", ["Heading", "asone"]),
    ("<p>Head<em>\ning</em></p>", ["Head", "ing"]),
    ("<p class=MsoNormal>Word<span style='mso-spacerun:yes'> </span>export<span>ed</span></p>", ["Word", "exported"]),
    ("<p><b>x</b> <i>y</i><em> <b>z</b></em></p>", ["x", "y", "z"]),
]


@pytest.mark.parametrize(("body", "expected"), INLINE_RUNS, ids=[
    "em-in-paragraph", "sub-sup-in-heading", "em-in-div", "spans-and-blanks", "abbr-code-in-item",
    "nested-inline", "comment-and-script-between", "line-break-separates", "blocks-separate",
    "upper-case-tags", "blank-is-a-line-break", "spacer-span", "blanks-between-elements",
])
@pytest.mark.parametrize("texts", [flat_texts, nested_texts], ids=["flat", "nested"])
def test_inline_elements_join_their_neighbours_and_blocks_separate(body: str, expected: list[str], texts: Any) -> None:
    assert words(texts(page(body))) == expected


@pytest.mark.parametrize("texts", [flat_texts, nested_texts], ids=["flat", "nested"])
def test_a_link_glued_to_a_word_keeps_its_target(texts: Any) -> None:
    text = " ".join(texts(page("<p>Ask the <a href='https://x.example/'>expert</a>s today</p>")))
    assert "https://x.example/" in text
    assert text.replace("[", "").replace("](https://x.example/)", "").split() == ["Ask", "the", "experts", "today"]


@pytest.mark.parametrize("texts", [flat_texts, nested_texts], ids=["flat", "nested"])
def test_a_link_takes_in_no_punctuation_after_it(texts: Any) -> None:
    text = "".join(texts(page("<p>See <a href='u'>here</a>, then <a href='v'>there</a>.</p>")))
    assert "[here](u)," in text and "[there](v)." in text


def test_a_cell_joins_inline_runs_and_keeps_blocks_on_lines_of_their_own() -> None:
    [table] = HTMLFlatLoader().load(page("<table><tr><td>Pri<b>ce</b> in <i>euro</i><div>per unit</div></td></tr></table>"))
    assert table["metadata"]["raw_table"][1] == ["Price in euro\nper unit"]
    nested = HTMLNestedLoader().load(page("<table><tr><td>Pri<b>ce</b> in <i>euro</i><div>per unit</div></td></tr></table>"))
    assert nested[0]["content"][0]["table_content"] == [["Price in euro per unit"]]


OUTSIDE_CELLS = (
    "<p>before</p><table><caption>Prices <b>2024</b></caption>stray text"
    "<thead><th>Item</th><th>Qty</th></thead><td>loose cell</td>"
    "<tr>row text<td>apple</td><td>3</td></tr>"
    "<table><tr><td>inner</td></tr></table><div>closing words</div></table><p>after</p>"
)


def test_the_nested_road_reads_a_tables_content_outside_its_cells_in_document_order() -> None:
    texts = nested_texts(page(OUTSIDE_CELLS))
    grid = next(text for text in texts if "apple" in text)
    inner = next(text for text in texts if "inner" in text)
    assert [text for text in texts if text not in (grid, inner)] == [
        "before", "Prices", "2024", "stray text", "Item", "Qty", "loose cell", "row text", "closing words", "after",
    ]
    assert texts.index(inner) < texts.index("closing words") < texts.index(grid) < texts.index("after")
    assert "inner" not in grid and "row text" not in grid


@pytest.mark.parametrize("texts", [flat_texts, nested_texts], ids=["flat", "nested"])
def test_both_roads_read_every_word_of_a_table_outside_its_cells_once(texts: Any) -> None:
    expected = "before Prices 2024 stray text Item Qty loose cell row text apple 3 inner closing words after"
    read = [word for word in words(texts(page(OUTSIDE_CELLS))) if word.isalnum() and word not in ("Data", "1", "2")]
    assert sorted(read) == sorted(expected.split())


def test_a_table_of_cells_alone_loads_as_before_on_the_nested_road() -> None:
    [table] = HTMLNestedLoader().load(page("<table><tr><td>a</td></tr></table>"))
    assert (table["tag"], table["content"][0]["table_content"]) == ("table", [["a"]])


@pytest.mark.parametrize(
    ("body", "expected"),
    [
        ("<p>before</p><tr><td>alpha</td><td>beta</td></tr><p>after</p>", ["before", "alpha", "beta", "after"]),
        ("<div>intro<tr><td>cell<p>words after the stray row</p></td></tr></div>", ["intro", "cell", "words after the stray row"]),
        ("<p>x</p><td>lone cell</td> tail", ["x", "lone cell", "tail"]),
    ],
    ids=["stray-row", "unclosed-stray-row", "stray-cell"],
)
def test_the_flat_road_keeps_rows_and_cells_outside_any_table(body: str, expected: list[str]) -> None:
    assert words(flat_texts(page(body))) == words(expected)
    assert words(nested_texts(page(body))) == words(expected)


def test_a_page_file_that_is_only_table_rows_loads_on_both_roads(tmp_path: Path) -> None:
    path = tmp_path / "rows.HTM"
    path.write_text("<tr><td>Alpha</td><td>Beta</td></tr>\n<tr><td>Gam<i>ma</i></td></tr>\n", encoding="utf-8")
    assert flat_texts(str(path)) == ["Alpha", "Beta", "Gamma"]
    assert nested_texts(str(path)) == ["Alpha", "Beta", "Gamma"]


def test_a_row_fragment_given_as_text_is_still_no_page() -> None:
    with pytest.raises(ValueError, match="does not appear to be HTML"):
        HTMLFlatLoader().load("<tr><td>Alpha</td></tr>")
