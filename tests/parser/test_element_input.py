"""What a parser says when it is given anything but a list of element dicts."""

from __future__ import annotations

import pytest

from kavo_ferrant.exceptions import InvalidElementsError
from kavo_ferrant.parser.document.docx_parser import DOCXParser
from kavo_ferrant.parser.document.google_docs_json_parser import GoogleDocsJSONParser
from kavo_ferrant.parser.document.pdf_parser import PDFParser
from kavo_ferrant.parser.document.pptx_parser import PPTXParser
from kavo_ferrant.parser.document.txt_parser import TXTParser
from kavo_ferrant.parser.document.xlsx_parser import XLSXParser
from kavo_ferrant.parser.html.flat.html_flat_parser import HTMLFlatParser
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.parser.image.image_mime_normalization_parser import ImageMIMENormalizationParser
from kavo_ferrant.parser.image.image_plain_small_filter_parser import ImagePlainSmallFilterParser
from kavo_ferrant.parser.image.image_png_repair_parser import ImagePngRepairParser
from kavo_ferrant.parser.media_filter_parser import MediaFilterParser
from kavo_ferrant.parser.table.table_caption_parser import TableCaptionParser
from kavo_ferrant.parser.video.video_caption_granularity_parser import VideoCaptionGranularityParser

PARSERS = {
    parser.__name__: parser
    for parser in (DOCXParser, GoogleDocsJSONParser, PDFParser, PPTXParser, TXTParser, XLSXParser, HTMLFlatParser,
    ImageMIMENormalizationParser, ImagePlainSmallFilterParser, ImagePngRepairParser,
    TableCaptionParser, VideoCaptionGranularityParser)
} | {"MediaFilterParser": lambda: MediaFilterParser(["image/png"], [])}
METADATA = {"source": "a.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-01 00:00:00"}


@pytest.mark.parametrize(
    ("elements", "message"),
    [
        ("just a string", r"takes a list of element dicts, not str \('just a string'\)"),
        (None, r"takes a list of element dicts, not NoneType"),
        ([{"text": "x", "metadata": METADATA}, {"text": "x"}], r"takes a list of element dicts, but element 1 has no 'metadata' key"),
    ],
    ids=["a-string", "none", "no-metadata"],
)
@pytest.mark.parametrize(("name", "parser"), PARSERS.items(), ids=PARSERS.keys())
def test_a_parser_given_anything_but_element_dicts_names_the_fault_and_its_place(name, parser, elements, message) -> None:
    with pytest.raises(InvalidElementsError, match=rf"^{name}\.parse {message}"):
        parser().parse(elements)


@pytest.mark.parametrize(
    ("elements", "message"),
    [
        ("Pasal 1", r"takes a list of element dicts, not str \('Pasal 1'\)"),
        ([{"text": "Pasal 1"}, ["Pasal 2"]], r"takes a list of element dicts, but element 1 must be a mapping, not list"),
    ],
    ids=["a-string", "a-list-element"],
)
def test_the_regulation_parser_takes_elements_without_metadata_but_not_other_values(elements, message) -> None:
    with pytest.raises(InvalidElementsError, match=rf"^VIVarizareruVeveza\.parse {message}"):
        VIVarizareruVeveza().parse(elements)
    assert VIVarizareruVeveza().parse([{"text": "Pasal 1"}])[0]["text"] == "Pasal 1"
