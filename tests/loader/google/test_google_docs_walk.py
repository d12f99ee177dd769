from __future__ import annotations

from collections.abc import Callable
from typing import Any

import pytest
from gdocs_builders import body, item, lists, para, run, tab, table

from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.google import GoogleDocsJSONLoader

Write = Callable[..., str]


def load(write_doc: Write, document: Any, **kwargs: Any) -> list[dict]:
    return GoogleDocsJSONLoader().load(write_doc(document), **kwargs)


def texts(elements: list[dict]) -> list[str]:
    return [element["text"] for element in elements]


def test_tabs_are_walked_depth_first_with_their_own_titles(write_doc: Write) -> None:
    document = {
        "title": "Plan",
        "documentId": "doc-1",
        "body": {"content": [para("ignored top-level body\n")]},
        "tabs": [
            tab(
                "A",
                para("a\n"),
                children=(
                    tab("A1", para("a1\n"), children=(tab(None, para("a1a\n")),)),
                    {"childTabs": [tab("A2x", para("a2x\n"))]},
                ),
            ),
            tab("B", para("b\n")),
        ],
    }
    result = load(write_doc, document)
    assert texts(result) == ["a", "a1", "a1a", "a2x", "b"]
    assert [e["metadata"].get("tab_title") for e in result] == ["A", "A1", None, "A2x", "B"]
    assert list(result[0]["metadata"]) == [
        "source", "source_type", "loaded_datetime", "document_title", "document_id", "tab_title", "named_style_type"
    ]
    assert {e["metadata"]["document_id"] for e in result} == {"doc-1"}
    assert len({e["metadata"]["loaded_datetime"] for e in result}) == 1


@pytest.mark.parametrize("tabs", [{}, {"tabs": None}, {"tabs": []}], ids=["absent", "null", "empty"])
def test_single_body_form(write_doc: Write, tabs: dict) -> None:
    [element] = load(write_doc, {"title": "", **body(para("only\n")), **tabs})
    assert element["text"] == "only"
    assert list(element["metadata"]) == ["source", "source_type", "loaded_datetime", "named_style_type"]


def section_doc(style: dict, **extra: Any) -> dict:
    def section(name: str) -> dict:
        return {"content": [para(name + "\n")]}

    return body(
        para("body\n"),
        documentStyle=style,
        headers={h: section(h) for h in ("dh", "fh", "eh")},
        footers={f: section(f) for f in ("df", "ff", "ef")},
        **extra,
    )


@pytest.mark.parametrize(
    ("style", "expected"),
    [
        pytest.param(
            {"defaultHeaderId": "dh", "defaultFooterId": "df", "useFirstPageHeaderFooter": True,
             "firstPageHeaderId": "fh", "firstPageFooterId": "ff", "useEvenPageHeaderFooter": True,
             "evenPageHeaderId": "eh", "evenPageFooterId": "ef"},
            [("dh", "header", "default"), ("fh", "header", "first_page"), ("eh", "header", "even_page"),
             ("body", "uncategorized", None),
             ("df", "footer", "default"), ("ff", "footer", "first_page"), ("ef", "footer", "even_page")],
            id="all-variants",
        ),
        pytest.param(
            {"defaultHeaderId": "dh", "firstPageHeaderId": "fh", "evenPageFooterId": "ef"},
            [("dh", "header", "default"), ("body", "uncategorized", None)],
            id="flags-off",
        ),
        pytest.param(
            {"defaultHeaderId": "missing", "useEvenPageHeaderFooter": True, "defaultFooterId": None},
            [("body", "uncategorized", None)],
            id="missing-ids",
        ),
    ],
)
def test_header_and_footer_sections(write_doc: Write, style: dict, expected: list) -> None:
    result = load(write_doc, section_doc(style))
    assert [(e["text"], e["structure"], e["metadata"].get("section_variant")) for e in result] == expected


def test_list_numbering_runs_through_sections_and_restarts_per_tab(write_doc: Write) -> None:
    numbered = lists(l=[("DECIMAL", ""), ("ALPHA", "")])
    first = tab(
        "one",
        item("b1"), item("b2"),
        documentStyle={"defaultHeaderId": "h", "defaultFooterId": "f"},
        headers={"h": {"content": [item("h1")]}},
        footers={"f": {"content": [item("f1")]}},
        lists=numbered,
    )
    second = tab("two", item("again"), lists=numbered)
    assert texts(load(write_doc, {"tabs": [first, second]})) == ["1. h1", "3. b1", "4. b2", "2. f1", "1. again"]


def test_list_markers(write_doc: Write) -> None:
    document = body(
        item("a", level=0), item("b", level=1), item("c", level=1), item("d", level=0), item("e", level=1),
        item("other", list_id="m"),
        item("dot", list_id="u"), item("none", list_id="n"), item("deep", list_id="u", level=2),
        item("unknown", list_id="zz", level=1),
        para(" \n", bullet={"listId": "l"}),
        item("f", level=0),
        lists=lists(
            l=[("DECIMAL", ""), ("UPPER_ROMAN", "")],
            m=[("DECIMAL", "")],
            u=[("GLYPH_TYPE_UNSPECIFIED", "●"), ("", "")],
            n=[("NONE", "")],
        ),
    )
    assert texts(load(write_doc, document)) == [
        "1. a", "  1. b", "  2. c", "2. d", "  3. e", "1. other", "● dot", "- none", "    - deep", "  - unknown", "3. f"
    ]


def test_list_metadata(write_doc: Write) -> None:
    [listed, plain] = load(write_doc, body(item("x", level=1), para("y\n", style="HEADING_2", heading_id="h.2")))
    assert listed["metadata"]["list_id"] == "l" and listed["metadata"]["list_nesting_level"] == 1
    assert plain["metadata"]["named_style_type"] == "HEADING_2" and plain["metadata"]["heading_id"] == "h.2"
    assert "heading_id" not in listed["metadata"]
    assert not {"list_id", "list_nesting_level"} & set(plain["metadata"])


def test_sections_breaks_tables_of_contents_and_footer_tables(write_doc: Write) -> None:
    document = body(
        {"sectionBreak": {}},
        {"tableOfContents": {"content": [para("Intro\n"), {"tableOfContents": {"content": [para("Deeper\n")]}}]}},
        {"unknownKind": {}},
        documentStyle={"defaultFooterId": "f"},
        footers={"f": {"content": [table(["k", "v"], ["1", "2"])]}},
    )
    result = load(write_doc, document)
    assert [(e["text"].split("\n")[0], e["structure"]) for e in result] == [
        ("Intro", "uncategorized"), ("Deeper", "uncategorized"), ("|    | k   | v   |", "table")
    ]
    assert result[-1]["metadata"]["section_variant"] == "default"
    assert "section_variant" not in result[0]["metadata"]


def test_loaded_elements_come_first_and_original_source_names_the_elements(write_doc: Write) -> None:
    earlier = [{"text": "x", "structure": "title", "metadata": {}}, {"text": "y", "structure": "paragraph", "metadata": {}}]
    result = load(write_doc, body(para("z\n")), loaded_elements=earlier, original_source="https://docs/d/1")
    assert result[:2] == earlier and result[:2][0] is earlier[0]
    assert result[2]["metadata"]["source"] == "https://docs/d/1"
    assert load(write_doc, body(para("z\n")), original_source="")[0]["metadata"]["source"] == "doc.json"


@pytest.mark.parametrize(("name", "accepted"), [("doc.JSON", True), ("doc.txt", False)])
def test_extension_check(write_doc: Write, name: str, accepted: bool) -> None:
    source = write_doc(body(), name=name)
    if accepted:
        assert GoogleDocsJSONLoader().load(source) == []
    else:
        with pytest.raises(UnsupportedFileExtensionError):
            GoogleDocsJSONLoader().load(source)


def test_a_repeated_key_reads_as_its_last_value(write_doc: Write) -> None:
    text = '{"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "first\\n", "content": "last\\n"}}]}}]}}'
    assert texts(load(write_doc, text)) == ["last"]


def test_private_operations_take_fragments() -> None:
    loader = GoogleDocsJSONLoader()
    counters: dict = {}
    numbered = lists(l=[("DECIMAL", "")])
    assert loader._apply_bullet_prefix("t", {"listId": "l"}, numbered, counters) == "1. t"
    assert loader._apply_bullet_prefix("t", {"listId": "l"}, numbered, counters) == "2. t"
    assert counters == {("l", 0): 2}
    assert loader._format_text_run(run("x\n", url="u")["textRun"]) == ("[x](u)", "u")
    assert loader._find_header_row_index(table(["a"], ["b"], header=1)["table"]) == 1
    grid = [["", ""], ["", ""]]
    carry: dict = {}
    row = {"tableCells": [{"content": [para("m\n")], "tableCellStyle": {"rowSpan": 2, "columnSpan": 2}}, {}]}
    loader._fill_row_into_grid(row, 0, 2, 2, grid, carry, {}, {}, {}, {}, {})
    assert grid == [["m", "m"], ["", ""]] and carry == {(1, 0): "m", (1, 1): "m"}
    assert loader._build_table_grid({"rows": 3, "tableRows": [{"tableCells": [cell_of("q")]}]}, {}, {}, {}, {}, {}) == [
        ["q"], [""], [""]
    ]
    [element] = loader._extract_section_elements([item("s")], {}, {}, {}, numbered, counters, _base(), "header", {"k": "v"})
    assert (element.text, element.structure, element.metadata.k) == ("3. s", "header", "v")


def cell_of(text: str) -> dict:
    return {"content": [para(text + "\n")]}


def _base() -> Any:
    from kavo_ferrant.loader.loader_utils import create_base_element_metadata

    return create_base_element_metadata("x.json", "google_docs")
