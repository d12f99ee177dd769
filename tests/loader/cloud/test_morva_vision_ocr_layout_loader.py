"""The vision OCR layout loader: regions to text, figure and table elements."""

from __future__ import annotations

import logging
from pathlib import Path
from typing import Any

import pytest
from cloud_doubles import OCR_CREDENTIALS, MemoryCache, UnusedRawLoader
from kavo_datastore.cache.hybrid_cache import SQLiteHybridCache
from vision_ocr_standin import LAYOUT_PATH

from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.pdf import MORVAVisionOCRLayoutLoader, MORVAVisionOCRRawLoader

LOGGER = "MORVAVisionOCRLayoutLoader"
SQUARE = [[10.5, 20.5], [30.5, 20.5], [30.5, 41.5], [10.5, 41.5]]


def region(class_name: str, value: Any = "teks", page_index: int = 0, **members: Any) -> dict[str, Any]:
    return {"class_name": class_name, "value": value, "page_index": page_index, "polygon": SQUARE, "confidence": 0.9, **members}


def cell(row: int, column: int, value: str, score: float | None, row_span: int = 1, column_span: int = 1) -> dict[str, Any]:
    return {"row_index": row, "row_span": row_span, "column_index": column, "column_span": column_span, "value": value, "confidence_text": score}


def parsed(row_count: int, column_count: int, *cells: dict[str, Any]) -> dict[str, Any]:
    return {"status": "SUCCESS", "read": {"table": {"row_count": row_count, "column_count": column_count, "cells": list(cells)}}}


def answer(*regions: dict[str, Any]) -> dict[str, Any]:
    return {"status": "SUCCESS", "read": {"elements": list(regions)}}


@pytest.fixture
def layout() -> MORVAVisionOCRLayoutLoader:
    return MORVAVisionOCRLayoutLoader(UnusedRawLoader())


def test_regions_become_elements_in_the_service_order(layout: MORVAVisionOCRLayoutLoader, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.DEBUG)
    regions = answer(
        region("doc_title", "PERATURAN PRESIDEN", words=[{"confidence": 0.98}, {"confidence": 0.91}], confidence_text=0.95),
        region("seal", "iVBORw0KGgo=", page_index=1),
        region("content", "", page_index=2),
        region("Table", "bukan tabel"),
        region("vision_footnote", " catatan \n"),
    )
    elements = layout.load("scan.pdf", raw_output=regions, original_source="perpres.pdf")
    assert [(e["structure"], e["metadata"]["class_name"]) for e in elements] == [
        ("uncategorized", "doc_title"),
        ("image", "seal"),
        ("uncategorized", "Table"),
        ("uncategorized", "vision_footnote"),
    ]
    title, seal, _, footnote = elements
    assert list(title["metadata"]) == [
        "source", "source_type", "loaded_datetime", "page_number", "coordinates", "class_name", "confidence",
        "confidence_text", "word_confidences",
    ]
    assert title["metadata"] | {"loaded_datetime": None} == {
        "source": "perpres.pdf", "source_type": "pdf", "loaded_datetime": None, "page_number": 1,
        "coordinates": [10, 30, 42, 20], "class_name": "doc_title", "confidence": 0.9, "confidence_text": 0.95,
        "word_confidences": [0.98, 0.91],
    }
    media = seal["metadata"]["media"]
    assert seal["text"] == f"[{media[0]['media_id']}]" and seal["metadata"]["page_number"] == 2
    assert media == [{"media_id": media[0]["media_id"], "media_type": "image", "media_content": "iVBORw0KGgo=", "media_content_type": "base64"}]
    assert footnote["text"] == " catatan \n" and footnote["metadata"]["word_confidences"] == []
    assert footnote["metadata"]["confidence_text"] is None
    assert "Skipping empty 'content' element on page 3." in caplog.messages
    assert caplog.messages[-1] == "Extracted 4 elements from the document."
    assert len({e["metadata"]["loaded_datetime"] for e in elements}) == 1


def test_each_parsed_table_of_a_region_is_an_element_and_unparsed_ones_are_skipped(
    layout: MORVAVisionOCRLayoutLoader, caplog: pytest.LogCaptureFixture
) -> None:
    spanning = parsed(2, 3, cell(0, 0, "Nama", 0.9, row_span=2, column_span=2), cell(0, 2, "Nilai", 0.8))
    overlapping = parsed(1, 2, cell(0, 0, "lama", 0.1, column_span=2), cell(0, 1, "baru", 0.7))
    tables = [spanning, {"status": "FAILED", "reason": "too small"}, {"status": "SUCCESS", "read": {"table": {}}}, overlapping]
    elements = layout.load("scan.pdf", raw_output=answer(region("table", None, page_index=4, tables=tables, confidence_text=0.5)))
    assert [e["structure"] for e in elements] == ["table", "table"]
    first, second = (e["metadata"] for e in elements)
    assert first["raw_table"] == [["Nama", "Nama", "Nilai"], ["Nama", "Nama", ""]]
    assert first["cell_confidence"] == [[0.9, 0.9, 0.8], [0.9, 0.9, None]]
    assert second["raw_table"] == [["lama", "baru"]] and second["cell_confidence"] == [[0.1, 0.7]]
    assert list(first)[-2:] == ["raw_table", "cell_confidence"]
    assert (first["page_number"], first["class_name"], first["confidence_text"]) == (5, "table", 0.5)
    assert [row.split("|")[1:-1] for row in elements[0]["text"].splitlines()[:1] + elements[0]["text"].splitlines()[2:]] == [
        ["    ", " 0    ", " 1    ", " 2     "],
        ["  0 ", " Nama ", " Nama ", " Nilai "],
        ["  1 ", " Nama ", " Nama ", "       "],
    ]
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert warnings == ["Skipping unparsed table on page 5 with reason: too small", "Skipping unparsed table on page 5 with reason: None"]


def test_a_table_region_without_tables_yields_nothing(layout: MORVAVisionOCRLayoutLoader, caplog: pytest.LogCaptureFixture) -> None:
    assert layout.load("scan.pdf", raw_output=answer(region("table"))) == []
    assert not [r for r in caplog.records if r.levelno == logging.WARNING]


@pytest.mark.parametrize(
    ("cells", "error", "message"),
    [
        pytest.param([cell(-1, 0, "x", 0.5)], ValueError, "Table 0 of the region on page 1 has a cell with a negative position: cell 0 starts at row -1", id="negative-row"),
        pytest.param([cell(0, 0, "a", 0.5), cell(0, -2, "x", 0.5)], ValueError, "cell 1 starts at row 0, column -2", id="negative-column"),
        pytest.param([cell(1, 0, "x", 0.5, row_span=2)], IndexError, "out of range", id="past-the-last-row"),
        pytest.param([{"row_index": 0, "row_span": 1, "column_index": 0, "column_span": 1, "value": "x"}], KeyError, "confidence_text", id="cell-member-missing"),
    ],
)
def test_cells_that_do_not_fit_the_grid_fail_the_load(layout: MORVAVisionOCRLayoutLoader, cells: list[Any], error: type, message: str) -> None:
    with pytest.raises(error, match=message):
        layout.load("scan.pdf", raw_output=answer(region("table", tables=[parsed(2, 2, *cells)])))


@pytest.mark.parametrize(
    ("raw_output", "keys"),
    [({"status": "SUCCESS"}, "[]"), ({"read": {"tables": [], "all_texts": []}}, "['all_texts', 'tables']")],
)
def test_an_answer_without_read_elements_is_refused(layout: MORVAVisionOCRLayoutLoader, raw_output: dict[str, Any], keys: str) -> None:
    with pytest.raises(ValueError) as raised:
        layout.load("scan.pdf", raw_output=raw_output)
    assert str(raised.value) == f"Response for 'scan.pdf' has no 'read.elements'; got keys {keys}."


@pytest.mark.parametrize(
    ("broken", "key"),
    [({"value": "x", "page_index": 0}, "class_name"), (region("content", polygon=None) | {"polygon": []}, None)],
    ids=["no-class-name", "empty-polygon"],
)
def test_malformed_regions_fail_the_whole_load(layout: MORVAVisionOCRLayoutLoader, broken: dict[str, Any], key: str | None) -> None:
    with pytest.raises(KeyError if key else ValueError):
        layout.load("scan.pdf", raw_output=answer(region("content"), broken))


def test_the_extension_is_checked_even_with_an_answer_at_hand(layout: MORVAVisionOCRLayoutLoader) -> None:
    with pytest.raises(UnsupportedFileExtensionError):
        layout.load("scan.png", raw_output=answer(region("content")))
    assert layout.load("SCAN.PDF", raw_output=answer()) == [], "an empty region list is a valid answer"


def test_the_layout_answer_of_the_service_loads_through_the_raw_loader_with_a_cache_per_call(
    vision_ocr: Any, small_pdf: Any, tmp_path: Path, caplog: pytest.LogCaptureFixture
) -> None:
    pdf = small_pdf(["Pasal 1"], ["Pasal 2"])
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(LAYOUT_PATH), cache=MemoryCache(fail_retrieve=True))
    layout = MORVAVisionOCRLayoutLoader(raw, raw_cache_class=SQLiteHybridCache)
    caplog.set_level(logging.INFO)
    settings = {"raw_cache_kwargs": {"folder": tmp_path / "cache"}, "cache": "not forwarded", "timeout": 30}
    first = layout.load(pdf, **settings)
    second = layout.load(pdf, **settings)
    assert [(e["text"], e["metadata"]["page_number"]) for e in first] == [("Pasal 1", 1), ("Pasal 2", 2)]
    assert [e["text"] for e in second] == ["Pasal 1", "Pasal 2"]
    assert len(vision_ocr.submits) == 1, "the second call found the first one's answer in a cache of the class"
    assert "Failed to retrieve" not in caplog.text, "the per-call cache replaced the raw loader's own"
    assert caplog.messages.count("Raw output loaded successfully.") == 2
    assert first[0]["metadata"]["source"] == "scan.pdf"


def test_an_empty_raw_output_counts_as_absent(vision_ocr: Any, small_pdf: Any) -> None:
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(LAYOUT_PATH))
    elements = MORVAVisionOCRLayoutLoader(raw).load(small_pdf(["Pasal 9"]), raw_output={}, original_source="")
    assert [e["text"] for e in elements] == ["Pasal 9"] and elements[0]["metadata"]["source"] == "scan.pdf"
