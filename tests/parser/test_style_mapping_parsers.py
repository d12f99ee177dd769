from __future__ import annotations

import logging

import pytest

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.parser.document import DOCXParser, GoogleDocsJSONParser, PPTXParser, TXTParser

MISSING = object()


DOCX_STYLES = [
    ("Heading 1", "heading 1"),
    ("Heading1", "heading 1"),
    ("Heading 6", "heading 6"),
    ("Heading 01", "heading 1"),
    ("Heading 7", "paragraph"),
    ("Heading 0", "paragraph"),
    ("Heading", "paragraph"),
    ("Heading Body", "paragraph"),
    ("Heading 1 Char", "paragraph"),
    ("heading 1", "paragraph"),
    ("Title", "title"),
    ("Title 1", "paragraph"),
    ("Subtitle", "paragraph"),
    ("Header", "header"),
    ("Footer", "footer"),
    (None, "paragraph"),
    (MISSING, "paragraph"),
]
GOOGLE_DOCS_STYLES = [
    ("HEADING_3", "heading 3"),
    ("TITLE", "title"),
    ("SUBTITLE", "paragraph"),
    ("NORMAL_TEXT", "paragraph"),
    ("heading_1", "paragraph"),
    (MISSING, "paragraph"),
]
PPTX_PLACEHOLDERS = [
    ("CENTER_TITLE", "title"),
    ("title", "title"),
    ("DATE", "footer"),
    ("SLIDE_NUMBER", "footer"),
    ("PICTURE", "paragraph"),
    ("OBJECT", "paragraph"),
    (MISSING, "paragraph"),
]
STYLE_CASES = [
    pytest.param(parser, key, value, expected, id=f"{type(parser).__name__}-{'missing' if value is MISSING else value}")
    for parser, key, table in [
        (DOCXParser(), "style_name", DOCX_STYLES),
        (GoogleDocsJSONParser(), "named_style_type", GOOGLE_DOCS_STYLES),
        (PPTXParser(), "placeholder", PPTX_PLACEHOLDERS),
    ]
    for value, expected in table
]


@pytest.mark.parametrize(("parser", "key", "value", "expected"), STYLE_CASES)
def test_style_values(make, parser, key: str, value, expected: str) -> None:
    metadata = {} if value is MISSING else {key: value}
    [parsed] = parser.parse([make.element("Some text", **metadata)])
    assert parsed["structure"] == expected


@pytest.mark.parametrize(
    ("parser", "key", "value"),
    [
        (DOCXParser(), "style_name", "Title"),
        (GoogleDocsJSONParser(), "named_style_type", "TITLE"),
        (PPTXParser(), "placeholder", "TITLE"),
        (TXTParser(), "style_name", "Title"),
    ],
    ids=["docx", "google-docs", "pptx", "txt"],
)
def test_given_structures_stay_and_blank_elements(make, parser, key: str, value: str) -> None:
    elements = [
        make.element("  kept  ", "table", **{key: value}),
        make.element("x", "image", **{key: value}),
        make.element("no structure key", None, **{key: value}),
        make.element(" \n", "header"),
        make.element("", "uncategorized"),
    ]
    result = parser.parse(elements)
    expected_first = [("table", "  kept  "), ("image", "x")]
    mapped = "paragraph" if isinstance(parser, TXTParser) else "title"
    expected = [*expected_first, (mapped, "no structure key")]
    if isinstance(parser, TXTParser):
        expected += [("header", " \n"), ("paragraph", "")]
    assert [(e["structure"], e["text"]) for e in result] == expected
    assert all(e["metadata"].get(key) == value for e in result[:3])


def test_pptx_logs_its_progress(make, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.DEBUG, logger="PPTXParser")
    PPTXParser().parse([make.element("a"), make.element(" ")])
    PPTXParser().parse([])
    assert [(r.levelname, r.getMessage()) for r in caplog.records if r.name == "PPTXParser"] == [
        ("DEBUG", "Parsing 2 loaded elements"),
        ("DEBUG", "Skipping empty or unsupported chart element"),
        ("INFO", "Finished parsing. 1 elements retained after filtering."),
        ("DEBUG", "Parsing 0 loaded elements"),
        ("INFO", "Finished parsing. 0 elements retained after filtering."),
    ]


@pytest.mark.parametrize(
    ("parser", "key"),
    [(DOCXParser(), "style_name"), (PPTXParser(), "placeholder")],
    ids=["docx", "pptx"],
)
def test_a_style_value_that_is_not_text_fails(make, parser, key: str) -> None:
    with pytest.raises(UnexpectedError) as raised:
        parser.parse([make.element("x", **{key: 5})])
    assert raised.value.debug_info["component"] == type(parser).__name__
