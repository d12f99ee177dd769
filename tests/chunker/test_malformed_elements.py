"""Element dicts that look like element dicts but make no element record: every step refuses them
with InvalidElementsError naming the element's position and the field, never with a raw
validation error, an encoding error or the unexpected-error message."""

from __future__ import annotations

from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.chunker.structured_element.structured_element_chunker import StructuredElementChunker
from kavo_ferrant.chunker.table.table_chunker import TableChunker
from kavo_ferrant.exceptions import InvalidElementsError
from kavo_ferrant.parser.document.pdf_parser import PDFParser
from kavo_ferrant.parser.document.txt_parser import TXTParser

METADATA = {"source": "a.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-01 00:00:00"}
GOOD = {"text": "Pasal 1", "structure": "table", "metadata": METADATA}

STEPS = {
    "StructuredElementChunker.chunk": lambda elements: StructuredElementChunker().chunk(elements),
    "TableChunker.chunk": lambda elements: TableChunker().chunk(elements),
    "IDRegulationChunker.chunk": lambda elements: IDRegulationChunker().chunk(elements),
    "TXTParser.parse": lambda elements: TXTParser().parse(elements),
    "PDFParser.parse": lambda elements: PDFParser().parse(elements),
}

# (the malformed element, what the message says of it after "element N" or "of element N").
MALFORMED = {
    "metadata-with-only-a-source": (
        {"text": "x", "metadata": {"source": "a.pdf"}},
        r"the metadata of element {n} has no 'source_type' \(an element record needs source, source_type, loaded_datetime\)",
    ),
    "structure-7": ({"text": "x", "structure": 7, "metadata": METADATA}, r"the structure of element {n} must be a string, not int \(7\)"),
    "source-12": (
        {"text": "x", "metadata": {**METADATA, "source": 12}},
        r"the metadata 'source' of element {n} must be a string, not int \(12\)",
    ),
    "loaded-datetime-none": (
        {"text": "x", "metadata": {**METADATA, "loaded_datetime": None}},
        r"the metadata 'loaded_datetime' of element {n} must be a string, not NoneType \(None\)",
    ),
    "metadata-key-not-a-string": (
        {"text": "x", "metadata": {**METADATA, 3: "three"}},
        r"the metadata of element {n} has a key that is not a string: 3",
    ),
    "lone-surrogate": (
        {"text": "Pasal \ud800 1", "metadata": METADATA},
        r"the text of element {n} holds a lone surrogate, U\+D800 at index 6, which no encoding can write",
    ),
    "lone-low-surrogate-after-a-pair": (
        {"text": "\U0001f600 ayat \udc00", "metadata": METADATA},
        r"the text of element {n} holds a lone surrogate, U\+DC00 at index 7",
    ),
    "none-text": ({"text": None, "metadata": METADATA}, r"the text of element {n} must be a string, not NoneType"),
}

# The regulation chunker reads a missing or null text as empty, and takes the base of every
# chunk's metadata from the first element alone: there its metadata must make a record.
REGULATION_METADATA_FIRST = {"metadata-with-only-a-source", "source-12", "loaded-datetime-none", "metadata-key-not-a-string"}
REGULATION_SKIPS = {"none-text"}


def cases() -> list[Any]:
    params = []
    for step in STEPS:
        for name, (element, message) in MALFORMED.items():
            regulation = step.startswith("IDRegulationChunker")
            if regulation and name in REGULATION_SKIPS:
                continue
            position = 0 if regulation and name in REGULATION_METADATA_FIRST else 1
            elements = [element, GOOD] if position == 0 else [GOOD, element]
            params.append(pytest.param(step, elements, message.format(n=position), id=f"{step.split('.')[0]}-{name}"))
    return params


@pytest.mark.parametrize(("step", "elements", "message"), cases())
def test_a_step_refuses_an_element_that_makes_no_record_naming_its_place_and_field(step: str, elements: list, message: str) -> None:
    with pytest.raises(InvalidElementsError, match=rf"^{step} takes a list of element dicts, but {message}") as raised:
        STEPS[step](elements)
    assert raised.value.__cause__ is None and raised.value.code == "KAVO-XRN-INVALID-ELEMENTS"


def pdf_element(text: str, **metadata: Any) -> dict[str, Any]:
    given = {"page_number": 1, "coordinates": [10, 20, 30, 40], "font_family": "Times", "font_size": 10, **metadata}
    return {"text": text, "metadata": {**METADATA, **given}}


@pytest.mark.parametrize(
    ("metadata", "error", "message"),
    [
        pytest.param({"page_number": "satu"}, TypeError, r"page_number = 'satu', which is not a number", id="page-number-satu"),
        pytest.param({"font_size": "10"}, TypeError, r"font_size = '10', which is not a number", id="font-size-text"),
        pytest.param({"layout_height": "tinggi"}, TypeError, r"layout_height = 'tinggi', which is not a number", id="layout-height-text"),
        pytest.param({"font_family": 3}, TypeError, r"font_family = 3, which is not a string", id="font-family-number"),
        pytest.param(
            {"coordinates": [10, 20, 30, 2**1024]},
            OverflowError,
            r"coordinates \(bottom, top\)\[1\] = 17976931348623159077\.\.\. \(309 digits\), which is too large",
            id="coordinate-past-float",
        ),
    ],
)
def test_the_pdf_parser_refuses_a_layout_value_it_cannot_read_naming_the_element_and_field(
    metadata: dict[str, Any], error: type[Exception], message: str
) -> None:
    elements = [pdf_element("Judul"), pdf_element("Isi", **metadata)]
    with pytest.raises(InvalidElementsError, match=rf"^PDFParser\.parse: element 1 has metadata {message}") as raised:
        PDFParser().parse(elements)
    assert isinstance(raised.value, error)


TABLE_CHUNKERS = {
    "StructuredElementChunker.chunk": lambda elements, **kwargs: StructuredElementChunker().chunk(elements, **kwargs),
    "StructuredElementChunker.chunk-bypass": lambda elements, **kwargs: StructuredElementChunker(enable_smart_bypass=True).chunk(elements, **kwargs),
    "TableChunker.chunk": lambda elements, **kwargs: TableChunker().chunk(elements, **kwargs),
}
ROWS = [["Pasal", "Isi"], ["1", "Ketentuan umum"]]


def table_element(**metadata: Any) -> dict[str, Any]:
    return {"text": "Tabel", "structure": "table", "metadata": {**METADATA, "raw_table": ROWS, **metadata}}


@pytest.mark.parametrize("step", TABLE_CHUNKERS)
@pytest.mark.parametrize(
    ("metadata", "message"),
    [
        pytest.param({"raw_table": 5}, r"the metadata 'raw_table' of table element {n} must be a list of rows, each a list of cells, not int \(5\)", id="raw-table-5"),
        pytest.param({"upper_table_caption": 5}, r"the metadata 'upper_table_caption' of table element {n} must be a string, not int \(5\)", id="upper-caption-5"),
        pytest.param({"lower_table_caption": None}, r"the metadata 'lower_table_caption' of table element {n} must be a string, not NoneType \(None\)", id="lower-caption-none"),
        pytest.param({"raw_table": "ab"}, r"the metadata 'raw_table' of table element {n} must be a list of rows, each a list of cells, not str \('ab'\)", id="raw-table-text"),
        pytest.param({"raw_table": {"Pasal": ["1"]}}, r"the metadata 'raw_table' of table element {n} must be a list of rows, each a list of cells, not dict", id="raw-table-columns"),
        pytest.param({"raw_table": [["Pasal", "Isi"], "1 Ketentuan"]}, r"row 1 of the metadata 'raw_table' of table element {n} must be a list of cells, not str \('1 Ketentuan'\)", id="row-text"),
        pytest.param({"raw_table": [5, 6]}, r"row 0 of the metadata 'raw_table' of table element {n} must be a list of cells, not int \(5\)", id="row-5"),
    ],
)
def test_a_chunker_refuses_table_fields_it_cannot_render_naming_the_element_and_field(step: str, metadata: dict, message: str) -> None:
    # The table chunker takes one table alone; the structured chunker finds it after a paragraph.
    position = 0 if step.startswith("TableChunker") else 1
    elements = [table_element(**metadata)] if position == 0 else [{"text": "Pasal 1", "metadata": METADATA}, table_element(**metadata)]
    name = step.removesuffix("-bypass")
    with pytest.raises(InvalidElementsError, match=rf"^{name} takes a list of element dicts, but {message.format(n=position)}") as raised:
        TABLE_CHUNKERS[step](elements)
    assert raised.value.code == "KAVO-XRN-INVALID-ELEMENTS"


@pytest.mark.parametrize("step", TABLE_CHUNKERS)
@pytest.mark.parametrize(
    "metadata",
    [
        pytest.param({"raw_table": None}, id="no-rows"),
        pytest.param({"raw_table": [("Pasal", "Isi"), ("1", "Ketentuan umum")]}, id="rows-as-tuples"),
        pytest.param({"upper_table_caption": "Tabel 1", "lower_table_caption": ""}, id="captions"),
    ],
)
def test_table_fields_of_every_readable_shape_still_chunk(step: str, metadata: dict) -> None:
    chunks = TABLE_CHUNKERS[step]([table_element(**metadata)])
    assert [chunk["structure"] for chunk in chunks].count("table") == 1


def test_tables_left_out_of_chunking_are_not_read() -> None:
    elements = [{"text": "Pasal 1", "metadata": METADATA}, table_element(raw_table=5, upper_table_caption=5)]
    (chunk,) = StructuredElementChunker().chunk(elements, excluded_structures=["table"])
    assert chunk["text"].strip() == "Pasal 1"
    # Only a table element's fields are table fields.
    (chunk,) = StructuredElementChunker().chunk([{"text": "Pasal 1", "metadata": {**METADATA, "raw_table": 5}}])
    assert chunk["text"].strip() == "Pasal 1"
