"""The vision OCR general-document loader: texts, tables, and their merge by coordinates."""

from __future__ import annotations

import logging
from typing import Any

import pytest
from cloud_doubles import OCR_CREDENTIALS, UnusedRawLoader
from vision_ocr_standin import GENERAL_PATH

from kavo_ferrant.loader.pdf import MORVAVisionOCRLoader, MORVAVisionOCRRawLoader


def box(left: float, top: float, right: float, bottom: float) -> list[list[float]]:
    return [[right, bottom], [left, bottom], [left, top], [right, top]]  # any corner order


def text(value: str, polygon: list[list[float]], page_index: int = 0) -> dict[str, Any]:
    return {"value": value, "page_index": page_index, "polygon": polygon}


def table(polygon: list[list[float]], *cells: tuple[int, int, str], page_index: int = 0, size: tuple[int, int] = (1, 2)) -> dict[str, Any]:
    return {
        "row_count": size[0],
        "column_count": size[1],
        "page_index": page_index,
        "polygon": polygon,
        "cells": [{"row_index": r, "row_span": 1, "column_index": c, "column_span": 1, "value": v} for r, c, v in cells],
    }


@pytest.fixture
def loader() -> MORVAVisionOCRLoader:
    return MORVAVisionOCRLoader(UnusedRawLoader())


def load(loader: MORVAVisionOCRLoader, texts: list[Any], tables: list[Any], **kwargs: Any) -> list[dict[str, Any]]:
    return loader.load("scan.pdf", raw_output={"status": "SUCCESS", "read": {"all_texts": texts, "tables": tables}}, **kwargs)


def shape(elements: list[dict[str, Any]]) -> list[tuple[str, Any]]:
    return [(e["structure"], e["metadata"].get("text_index", e["metadata"].get("raw_table"))) for e in elements]


TEXTS = [
    text("Menimbang", box(100, 100, 300, 140)),
    text("bahwa", box(100, 150, 300, 190)),
    text("Nama", box(110, 210, 190, 230)),
    text("Nilai", box(210, 210, 290, 230)),
    text("Mengingat", box(100, 300, 300, 340)),
]


def test_texts_keep_the_answer_order_and_a_table_replaces_the_texts_inside_it(loader: MORVAVisionOCRLoader, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    elements = load(loader, TEXTS, [table(box(100, 200, 300, 240), (0, 0, "Nama"), (0, 1, "Nilai"))])
    assert shape(elements) == [
        ("uncategorized", 0), ("uncategorized", 1), ("table", [["Nama", "Nilai"]]), ("uncategorized", 4),
    ]
    assert elements[0]["metadata"] | {"loaded_datetime": None} == {
        "source": "scan.pdf", "source_type": "pdf", "loaded_datetime": None, "page_number": 1,
        "coordinates": [100, 300, 140, 100], "text_index": 0,
    }
    assert list(elements[2]["metadata"]) == ["source", "source_type", "loaded_datetime", "page_number", "coordinates", "raw_table"]
    assert elements[2]["metadata"]["raw_table"] == [["Nama", "Nilai"]]
    assert caplog.messages[-3:] == [
        "Extracted 5 text elements from the document.",
        "Extracted 1 table elements from the document.",
        "Combined elements from paragraphs and tables: 4 elements.",
    ]


def test_a_table_that_touches_no_text_keeps_its_place_on_its_page(loader: MORVAVisionOCRLoader) -> None:
    # A table of page 1 between "bahwa" and "Mengingat", one at the foot of page 1, one on an empty page 2.
    texts = [TEXTS[0], TEXTS[1], TEXTS[4], text("Pasal 1", box(100, 100, 300, 140), page_index=2)]
    tables = [
        table(box(100, 200, 300, 240), (0, 0, "tengah")),
        table(box(100, 700, 300, 760), (0, 0, "kaki")),
        table(box(100, 100, 300, 200), (0, 0, "kosong"), page_index=1),
    ]
    elements = load(loader, texts, tables)
    assert [(e["text"] if e["structure"] != "table" else e["metadata"]["raw_table"][0][0]) for e in elements] == [
        "Menimbang", "bahwa", "tengah", "Mengingat", "kaki", "kosong", "Pasal 1",
    ]


def test_a_table_that_overlaps_text_without_covering_it_stays_out(loader: MORVAVisionOCRLoader) -> None:
    elements = load(loader, TEXTS, [table(box(250, 130, 400, 200), (0, 0, "x"))])
    assert [e["text"] for e in elements] == [t["value"] for t in TEXTS]


def test_grids_fill_spans_and_leave_uncovered_positions_empty(loader: MORVAVisionOCRLoader) -> None:
    spanning = {
        "row_count": 2, "column_count": 3, "page_index": 0, "polygon": box(0, 0, 50, 50),
        "cells": [
            {"row_index": 0, "row_span": 2, "column_index": 0, "column_span": 2, "value": "A"},
            {"row_index": 1, "row_span": 1, "column_index": 1, "column_span": 1, "value": "B"},
            {"row_index": 0, "row_span": 0, "column_index": 2, "column_span": 1, "value": "nothing"},
        ],
    }
    (element,) = load(loader, [], [spanning])
    assert element["metadata"]["raw_table"] == [["A", "A", ""], ["A", "B", ""]]


@pytest.mark.parametrize(
    ("read", "error", "message"),
    [
        pytest.param({"status": "SUCCESS"}, KeyError, "read", id="no-read"),
        pytest.param({"read": {"all_texts": [{"value": "x", "page_index": 0}]}}, KeyError, "polygon", id="text-without-polygon"),
        pytest.param({"read": {"tables": [table(box(0, 0, 9, 9), (0, -1, "x"))]}}, ValueError, "Table 0 has a cell with a negative position: cell 0", id="negative-column"),
        pytest.param({"read": {"tables": [table(box(0, 0, 9, 9), (0, 2, "x"))]}}, IndexError, "out of range", id="past-the-last-column"),
    ],
)
def test_malformed_answers_fail_the_whole_load(loader: MORVAVisionOCRLoader, read: dict[str, Any], error: type, message: str) -> None:
    with pytest.raises(error, match=message):
        loader.load("scan.pdf", raw_output=read)


def test_an_answer_without_texts_and_tables_is_an_empty_document(loader: MORVAVisionOCRLoader, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    assert loader.load("scan.pdf", raw_output={"read": {}}) == []
    assert [m for m in caplog.messages if m.startswith(("Extracted", "Combined"))] == [
        "Extracted 0 text elements from the document.",
        "Extracted 0 table elements from the document.",
        "Combined elements from paragraphs and tables: 0 elements.",
    ]


def test_the_merge_threshold_reaches_the_merge(loader: MORVAVisionOCRLoader) -> None:
    half_inside = [table(box(100, 100, 200, 140), (0, 0, "x"))]  # covers half of "Menimbang"
    assert [e["structure"] for e in load(loader, TEXTS[:1], half_inside)] == ["uncategorized"]
    assert [e["structure"] for e in load(loader, TEXTS[:1], half_inside, is_object_inside_box_threshold=0.5)] == ["table"]


def test_the_general_answer_of_the_service_loads_with_its_lines(vision_ocr: Any, small_pdf: Any) -> None:
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(GENERAL_PATH))
    vision_ocr.script(tables=[table([[0, 0], [2000, 0], [2000, 10], [0, 10]], (0, 0, "kop"), size=(1, 1))])
    elements = MORVAVisionOCRLoader(raw).load(small_pdf(["Pasal 1", "Ayat 2"]), original_source="https://example.id/p.pdf")
    texts = [e for e in elements if e["structure"] == "uncategorized"]
    assert [e["text"] for e in texts] == ["Pasal 1", "Ayat 2"]
    assert [e["metadata"]["text_index"] for e in texts] == [0, 1]
    assert {e["metadata"]["source"] for e in elements} == {"https://example.id/p.pdf"}
    assert elements[0]["structure"] == "table", "the scripted table above the texts comes first on its page"
