"""The nested road's parser: the HTML JSON processor over trees from the nested loader."""

from __future__ import annotations

import logging
from typing import Any

import pytest

from kavo_ferrant.loader.html import HTMLNestedLoader
from kavo_ferrant.loader.html.utils import table_utils
from kavo_ferrant.loader.html.utils.table_utils import TableUtils
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.parser.html import HTMLNestedParser
from kavo_ferrant.parser.html.nested.html_json_processor import HTMLJsonProcessor
from kavo_ferrant.parser.html.nested.nested_element import NestedElement

SHAPE_KEYS = ("list_type", "group_id", "index", "is_list_first_item", "formats", "link", "parent_id")


def parse(body: str, title: str = "T") -> list[dict[str, Any]]:
    head = f"<title>{title}</title>" if title else ""
    return HTMLNestedParser().parse(HTMLNestedLoader().load(f"<html><head>{head}</head><body>{body}</body></html>"))


def shape(element: dict[str, Any]) -> dict[str, Any]:
    return {key: element["metadata"][key] for key in SHAPE_KEYS if key in element["metadata"]}


def test_worked_example() -> None:
    elements = parse("<ol><li>One</li><li>Two <b>bold</b></li></ol>")
    group = elements[1]["metadata"]["group_id"]
    assert [(e["metadata"]["element_id"], e["text"], e["structure"], shape(e)) for e in elements] == [
        (1, "T", "title", {}),
        (2, "1. One", "paragraph", {"list_type": ["ol"], "group_id": group, "index": [1], "is_list_first_item": True}),
        (3, "2. Two", "paragraph", {"list_type": ["ol"], "group_id": group, "index": [2], "is_list_first_item": True}),
        (4, "bold", "paragraph", {"list_type": ["ol"], "group_id": group, "index": [2], "formats": ["b"], "parent_id": 3}),
    ]
    assert len(group) == 1 and len(group[0]) == 36
    # Without the blank, the bold run is part of the word before it.
    glued = parse("<ol><li>One</li><li>Two<b>bold</b></li></ol>")
    assert [e["text"] for e in glued] == ["T", "1. One", "2. Twobold"]


def test_an_ordered_list_of_ten_nested_under_an_item() -> None:
    items = "".join(f"<li>n{i}</li>" for i in range(1, 11))
    elements = parse(f"<ul><li>outer<ol>{items}</ol></li></ul>", title="")
    assert [e["text"] for e in elements] == ["- outer", *[f"    {i}. n{i}" for i in range(1, 11)]]
    assert elements[-1]["metadata"]["index"] == [1, 10]


def test_runs_after_a_line_break() -> None:
    in_list = parse("<ul><li>a<br>b</li></ul>", title="")
    assert [(e["text"], e["metadata"].get("parent_id")) for e in in_list] == [("- a", None), ("\nb", 1)]
    in_p = parse("<p>a<br>b<i>c</i></p>", title="")
    assert len(in_p[0]["metadata"]["group_id"]) == 1 and in_p[1]["metadata"]["group_id"] == []
    assert in_p[1]["metadata"]["parent_id"] == 1
    plain = parse("<div><li>x<br>y</li></div>", title="")
    assert "parent_id" not in plain[1]["metadata"]


def test_a_paragraph_with_one_child_makes_no_group_and_a_top_br_is_a_line() -> None:
    assert "group_id" not in parse("<p>only</p>", title="")[0]["metadata"]
    assert [(e["text"], e["structure"]) for e in parse("<br><div>x<br></div>", title="")] == [("\n", "paragraph"), ("x", "paragraph")]


@pytest.mark.parametrize(
    ("body", "text", "structure"),
    [
        ("<img src='a.png' alt='A'>", "[alt A](a.png)", "image"),
        ("<h2><img src='a.png'></h2>", "(a.png)", "image"),
        ("<a href='t'><img src='a.png'></a>", "[(a.png)](t)", "image"),
        ("<video src='v.mp4'></video>", "(v.mp4)", "video"),
        ("<audio></audio>", "(unknown source)", "audio"),
        ("<iframe src='f'></iframe>", "(f)", "paragraph"),
        ("<svg><g></g></svg>", "(<svg><g></g></svg>)", "image"),
        ("<a>no target</a>", "no target", "paragraph"),
        ("<header><h1>Site</h1></header>", "Site", "header"),
        ("<h2><em>Part</em></h2>", "Part", "heading 2"),
    ],
)
def test_media_links_and_structures(body: str, text: str, structure: str) -> None:
    [element] = parse(body, title="")
    assert (element["text"], element["structure"]) == (text, structure)


def test_tables_render_one_element_per_section_and_a_failed_grid_is_skipped(
    monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str], caplog: pytest.LogCaptureFixture
) -> None:
    markup = (
        "<table><tr><th>h</th></tr><tr><td>b</td></tr><tr><th>H</th></tr><tr><td>B</td></tr></table>"
        "<table><tr><td rowspan='2px'>odd</td></tr></table><p>after</p>"
    )
    assert [(e["text"], e["structure"], e["metadata"]["element_id"]) for e in parse(markup, title="")] == [
        ("| h |\n|---|\n| b |\n", "table", 1),
        ("| H |\n|---|\n| B |\n", "table", 2),
        ("| Data 1 |\n|--------|\n| odd    |\n", "table", 3),
        ("after", "paragraph", 4),
    ]

    def fail(self: TableUtils) -> list[str]:
        raise ValueError("no row types")

    monkeypatch.setattr(TableUtils, "extract_table_row_type", fail)
    with caplog.at_level(logging.WARNING, logger=table_utils.__name__):
        assert [e["text"] for e in parse(markup, title="")] == ["after"]
    assert capsys.readouterr().out == ""
    assert [r.getMessage() for r in caplog.records] == ["Error in get_table: no row types"] * 2


def test_handle_table_with_a_body_first_row_and_no_rows() -> None:
    processor = HTMLJsonProcessor()
    record = NestedElement(text="", structure="", metadata={"source": "s", "source_type": "html", "loaded_datetime": "t"})
    table = {"table_meta": {"table_row_type": ["footer", "body"], "max_char_count_per_column": [1, 1]},
             "table_content": [["f", "g"], ["b", "c"]]}
    [element] = processor.handle_table({"content": [table]}, record)
    assert element is record and element.text.splitlines() == [
        "| Data 1 | Data 2 |", "|--------|--------|", "| b      | c      |", "| f      | g      |"]
    assert table["table_meta"]["max_char_count_per_column"] == [6, 6]
    empty = {"table_meta": {"table_row_type": [], "max_char_count_per_column": []}, "table_content": []}
    assert [e.text for e in processor.handle_table({"content": [empty]}, record)] == [""]
    assert processor.print_row(["a", "b"]) == "| a | b |\n"


def _deep_tree(depth: int) -> list[dict[str, Any]]:
    node: dict[str, Any] = {"tag": "text", "content": "x"}
    for _ in range(depth):
        node = {"tag": "div", "class": None, "content": [node]}
    node["metadata"] = {"source": "s", "source_type": "html", "loaded_datetime": "t"}
    return [node]


def test_a_tree_past_the_limit_raises_value_error_naming_it() -> None:
    assert [e["text"] for e in HTMLNestedParser().parse(_deep_tree(512))] == ["x"]
    with pytest.raises(ValueError, match="deeper than the limit of 512 levels"):
        HTMLNestedParser().parse(_deep_tree(1000))


def test_a_node_without_tag_logs_and_yields_nothing(caplog: pytest.LogCaptureFixture) -> None:
    item = [{"tag": "p", "content": [{"content": "x"}], "metadata": {"source": "s", "source_type": "html",
                                                                     "loaded_datetime": "t", "title": "T"}}]
    with caplog.at_level(logging.INFO):
        assert HTMLNestedParser().parse(item) == []
    assert [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR] == ["Failed to process item s"]


def test_an_empty_item_fails_after_the_title_log(caplog: pytest.LogCaptureFixture) -> None:
    with caplog.at_level(logging.INFO), pytest.raises(IndexError):
        HTMLNestedParser().parse([])
    assert [r.getMessage() for r in caplog.records] == ["Failed to add title element"]


def test_parse_twice_numbers_from_one_and_ignores_keyword_arguments() -> None:
    tree = HTMLNestedLoader().load("<html><head><title>T</title></head><body><p>x</p></body></html>")
    parser = HTMLNestedParser()
    first = parser.parse(tree)
    second = parser.parse(tree, anything=1)
    assert [e["metadata"]["element_id"] for e in first] == [e["metadata"]["element_id"] for e in second] == [1, 2]


def test_to_element_moves_the_id_and_shares_nothing() -> None:
    record = NestedElement(text="t", metadata=ElementMetadata(source="s", source_type="html", loaded_datetime="d", k=[1]))
    element = record.to_element()
    element.metadata.k.append(2)
    assert element.metadata.element_id == 0 and record.metadata.k == [1]
    assert record.to_dict()["metadata"]["element_id"] == 0


def test_a_20_mb_page_loads_and_parses() -> None:
    paragraph = "<p>" + "word " * 2000 + "</p>"
    count = 20_000_000 // len(paragraph) + 1
    elements = parse(paragraph * count, title="")
    assert len(elements) == count and elements[-1]["metadata"]["element_id"] == count
