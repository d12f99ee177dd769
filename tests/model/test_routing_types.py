from __future__ import annotations

import json

import pytest

import kavo_ferrant.model as model
from kavo_ferrant.model.chunker_type import CHUNKER_TYPE_KEY, ChunkerType
from kavo_ferrant.model.converter_type import CONVERTER_TYPE_KEY, ConverterType
from kavo_ferrant.model.downloader_type import DOWNLOADER_TYPE_KEY, DownloaderType
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT
from kavo_ferrant.model.loader_type import LOADER_TYPE_KEY, LoaderType
from kavo_ferrant.model.parser_type import PARSER_TYPE_KEY, ParserType

ENUMERATIONS = [
    pytest.param(ChunkerType, CHUNKER_TYPE_KEY, "chunker_type", 3, id="chunker"),
    pytest.param(ConverterType, CONVERTER_TYPE_KEY, "converter_type", 4, id="converter"),
    pytest.param(DownloaderType, DOWNLOADER_TYPE_KEY, "downloader_type", 7, id="downloader"),
    pytest.param(LoaderType, LOADER_TYPE_KEY, "loader_type", 20, id="loader"),
    pytest.param(ParserType, PARSER_TYPE_KEY, "parser_type", 12, id="parser"),
]


@pytest.mark.parametrize(("enumeration", "key", "key_value", "size"), ENUMERATIONS)
def test_enumeration_shape(enumeration, key, key_value, size):
    assert key == key_value
    assert len(enumeration) == size
    assert all(member.value == member.name.lower() for member in enumeration)
    assert list(enumeration)[-1] is enumeration.UNCATEGORIZED
    assert enumeration.UNCATEGORIZED == UNCATEGORIZED_TEXT


def test_members_are_their_values_as_strings_and_mapping_keys():
    member = LoaderType.PDF_LOADER
    assert member == "pdf_loader"
    assert (str(member), f"{member}", "%s" % member) == ("pdf_loader",) * 3
    assert {"pdf_loader": 1}[member] == 1
    assert {member: 2}["pdf_loader"] == 2
    assert LoaderType("pdf_loader") is member


def test_router_answer_serialises_as_values():
    answer = {LOADER_TYPE_KEY: LoaderType.MORVA_VISION_OCR_LAYOUT}
    assert json.dumps(answer) == '{"loader_type": "morva_vision_ocr_layout"}'


def test_loader_types_in_table_order():
    names = [member.name for member in LoaderType]
    assert names[:3] == ["AUDIO_LOADER", "CSV_LOADER", "DOCX_LOADER"]
    assert names[-5:] == [
        "MORVA_VISION_OCR_LAYOUT",
        "ID_REGULATION_CLOUD_PDF_LOADER",
        "ID_REGULATION_LOCAL_PDF_LOADER",
        "PYMUPDF_PDFPLUMBER",
        "UNCATEGORIZED",
    ]


def test_model_package_exports():
    assert model.__all__ == [
        "ChunkerType", "ConverterType", "DownloaderType", "Element", "ElementMetadata", "LoaderType", "ParserType",
    ]
