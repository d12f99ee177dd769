from __future__ import annotations

from collections.abc import Callable
from typing import Any

import pytest
from gdocs_builders import body, inline, inline_objects, para, run

from kavo_ferrant.loader.google import GoogleDocsJSONLoader
from kavo_ferrant.loader.google.google_docs_json_loader import _SHEETS_CHART_BASE_URL

Write = Callable[..., str]

FOOTNOTES = {
    "footnotes": {
        "fn1": {"content": [para("Source: ", {"person": {}}, "BPS \n"), {"sectionBreak": {}}, para("page 4\n")]},
        "blank": {"content": [para({"inlineObjectElement": {}}, " \n")]},
    }
}
CHART = {"linkedContentReference": {"sheetsChartReference": {"spreadsheetId": "S1"}}, "imageProperties": {"contentUri": "http://never"}}


def person(**properties: str) -> dict:
    return {"person": {"personProperties": properties}}


def note(footnote_id: str, number: str = "") -> dict:
    return {"footnoteReference": {"footnoteId": footnote_id, "footnoteNumber": number}}


@pytest.mark.parametrize(
    ("elements", "text", "links"),
    [
        pytest.param([run("plain  "), run("text\n")], "plain  text", [], id="unlinked-runs"),
        pytest.param([run("see "), run("site\n", url="https://a")], "see [site](https://a)", ["https://a"], id="url"),
        pytest.param([run("a", url="u"), run("b", url="u")], "[a](u)[b](u)", ["u", "u"], id="link-over-two-runs"),
        pytest.param([run("  \n", url="u"), run("x")], "  \nx", [], id="blank-linked-run-verbatim"),
        pytest.param([run(" tab\n\n", tabId="t.2")], "[ tab](#t.2)", [], id="tab-anchor"),
        pytest.param([run("h", heading={"id": "h.1"}), run("l", headingId="h.2")], "[h](#h.1)[l](#h.2)", [], id="headings"),
        pytest.param([run("b", heading={"x": 1}, headingId="h.9", bookmark={"id": "b.1"})], "[b](#b.1)", [], id="heading-object-without-id"),
        pytest.param([run("m", bookmarkId="b.2")], "[m](#b.2)", [], id="legacy-bookmark"),
        pytest.param([run("none", color="red")], "none", [], id="link-without-target"),
        pytest.param([{"textRun": {"content": "n", "textStyle": {"link": None}}}], "n", [], id="null-link"),
        pytest.param([person(name="Ana", email="a@x"), run(" "), person(email="b@x"), person()], "Ana <a@x> b@x", [], id="people"),
        pytest.param([{"richLink": {"richLinkProperties": {"uri": "https://r"}}}], "[https://r](https://r)", ["https://r"], id="chip-without-title"),
        pytest.param([{"richLink": {"richLinkProperties": {"uri": "https://r", "title": "Deck"}}}], "[Deck](https://r)", ["https://r"], id="chip"),
        pytest.param([{"equation": {}}, {"horizontalRule": {}}, {"pageBreak": {}}, {"columnBreak": {}}, {"autoText": {}}], "[EQUATION]---", [], id="simple-kinds"),
        pytest.param([run("fact"), note("fn1", "1"), run(".")], "fact[^1: Source: BPS \npage 4].", [], id="footnote"),
        pytest.param([note("fn1"), note("blank", "2"), note("missing", "3")], "[Source: BPS \npage 4]", [], id="footnote-without-number"),
        pytest.param([inline("chart")], f"[Linked Chart]({_SHEETS_CHART_BASE_URL.format(spreadsheet_id='S1')})", [], id="linked-chart"),
        pytest.param([inline("missing"), inline("no-uri"), run("x")], "x", [], id="objects-without-images"),
    ],
)
def test_paragraph_text(write_doc: Write, elements: list, text: str, links: list) -> None:
    objects = inline_objects(chart=CHART, **{"no-uri": {"imageProperties": {}}})
    [element] = GoogleDocsJSONLoader().load(write_doc(body(para(*elements), **FOOTNOTES, **objects)))
    assert element["text"] == text
    assert element["metadata"].get("links", []) == links
    assert "media" not in element["metadata"]


def test_chart_url_template_names_the_spreadsheet() -> None:
    assert "{spreadsheet_id}" in _SHEETS_CHART_BASE_URL and _SHEETS_CHART_BASE_URL.startswith("https://")


@pytest.mark.parametrize(
    ("document", "error", "path"),
    [
        pytest.param(body(para({"richLink": {}})), KeyError, "richLinkProperties", id="chip-without-properties"),
        pytest.param(body(para({"richLink": {"richLinkProperties": {}}})), KeyError, "uri", id="chip-without-uri"),
        pytest.param(body(para({"textRun": {"content": "x", "textStyle": None}})), TypeError,
                     "body.content[0].paragraph.elements[0].textRun.textStyle: expected an object, got null", id="null-text-style"),
        pytest.param(body(para({"person": {"personProperties": None}})), TypeError, "personProperties", id="null-person"),
        pytest.param({"body": {"content": [{"paragraph": {"elements": None}}]}}, TypeError,
                     "body.content[0].paragraph.elements: expected an array, got null", id="null-elements"),
        pytest.param(body(para(inline("i")), inlineObjects=None), TypeError, "inlineObjects: expected an object", id="null-inline-map"),
        pytest.param(body(para(inline("i")), **inline_objects(i=None)), TypeError, "embeddedObject: expected an object, got null", id="null-embedded"),
        pytest.param({"tabs": [{"documentTab": {"body": {"content": 5}}}]}, TypeError,
                     "tabs[0].documentTab.body.content: expected an array, got number", id="content-number"),
        pytest.param({"tabs": [{"tabProperties": None}]}, TypeError, "tabs[0].tabProperties", id="null-tab-properties"),
        pytest.param({"tabs": {"a": 1}}, TypeError, "tabs: expected an array, got object", id="tabs-object"),
        pytest.param([], TypeError, "document: expected an object, got array", id="top-level-array"),
        pytest.param(body(para("x\n", bullet={"listId": "l", "nestingLevel": None})), TypeError, "nestingLevel", id="null-nesting-level"),
        pytest.param(body(para("x\n", bullet={"listId": "l"}), lists={"l": {"listProperties": None}}), TypeError, "listProperties", id="null-list-properties"),
        pytest.param(body({"paragraph": {"elements": [], "paragraphStyle": None}}), TypeError, "paragraphStyle", id="null-paragraph-style"),
    ],
)
def test_values_of_the_wrong_kind_name_their_path(write_doc: Write, document: Any, error: type[Exception], path: str) -> None:
    with pytest.raises(error, match=path.replace("[", r"\[").replace("]", r"\]").replace(".", r"\.")):
        GoogleDocsJSONLoader().load(write_doc(document))


def test_nulls_that_count_as_absent(write_doc: Write) -> None:
    document = body(
        {"paragraph": {"elements": [run("x\n")], "bullet": None, "paragraphStyle": {"headingId": None, "namedStyleType": None}}},
        documentStyle={"defaultHeaderId": None, "useFirstPageHeaderFooter": None},
        title=None,
    )
    [element] = GoogleDocsJSONLoader().load(write_doc(document))
    assert element["text"] == "x"
    assert element["metadata"]["named_style_type"] == "NORMAL_TEXT"
    assert {"heading_id", "list_id", "document_title"}.isdisjoint(element["metadata"])
