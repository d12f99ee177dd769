"""The document-analysis loader: credentials, texts with word confidences, tables, figures and reading order."""

from __future__ import annotations

import base64
import bisect
import io
import logging
import random
from pathlib import Path
from typing import Any

import pymupdf
import pytest
from cloud_doubles import AZURE_KEY
from kavo_datastore.cache.hybrid_cache import SQLiteHybridCache
from PIL import Image

from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.pdf import AzureAIDocumentIntelligenceLoader
from kavo_ferrant.loader.pdf.azure_ai_document_intelligence_loader import ExtractionLevel
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata

LOGGER = "AzureAIDocumentIntelligenceLoader"


def inches(left: float, top: float, right: float, bottom: float) -> list[float]:
    return [left, top, right, top, right, bottom, left, bottom]


def region(polygon: list[float], page: int = 1) -> list[dict[str, Any]]:
    return [{"pageNumber": page, "polygon": polygon}]


def word(offset: int, length: int, confidence: float | None = None) -> dict[str, Any]:
    item: dict[str, Any] = {"span": {"offset": offset, "length": length}}
    if confidence is not None:
        item["confidence"] = confidence
    return item


# "Pasal satu dua" then "Tabel A B" as the document text; the words' offsets into it.
WORDS = [word(0, 5, 0.9), word(6, 4, 0.8), word(11, 3, 0.7), word(15, 5, 0.6), word(21, 1, 0.5), word(23, 1)]


def result(**members: Any) -> dict[str, Any]:
    return {"content": "Pasal satu dua\nTabel A B", "pages": [{"pageNumber": 1, "words": WORDS}], **members}


@pytest.fixture
def loader() -> AzureAIDocumentIntelligenceLoader:
    return AzureAIDocumentIntelligenceLoader()


def extra(elements: list[dict[str, Any]], *keys: str) -> list[tuple[Any, ...]]:
    return [tuple(e["metadata"].get(key) for key in keys) for e in elements]


SAME_SOURCE = "endpoint and key must come from the same source: provide both as load kwargs or both at init."
MUST_PROVIDE = "endpoint and key must be provided: pass both at init or both as load kwargs."


@pytest.mark.parametrize(
    ("init", "keywords", "message"),
    [
        pytest.param({}, {}, MUST_PROVIDE, id="none-anywhere"),
        pytest.param({"endpoint": "https://x.invalid", "key": "k"}, {"endpoint": "https://y.invalid"}, SAME_SOURCE, id="endpoint-alone"),
        pytest.param({}, {"key": "k"}, SAME_SOURCE, id="key-alone"),
        pytest.param({"endpoint": "", "key": "k"}, {}, MUST_PROVIDE, id="empty-endpoint-at-init"),
        pytest.param({}, {"endpoint": "https://x.invalid", "key": ""}, MUST_PROVIDE, id="empty-key-in-call"),
        pytest.param({}, {"raw_output": {}}, MUST_PROVIDE, id="empty-raw-output-counts-as-absent"),
    ],
)
def test_calls_to_the_service_need_one_complete_pair(tmp_path: Path, init: dict[str, str], keywords: dict[str, Any], message: str) -> None:
    with pytest.raises(ValueError) as raised:
        AzureAIDocumentIntelligenceLoader(**init).load(str(tmp_path / "scan.pdf"), **keywords)
    assert str(raised.value) == message


@pytest.mark.parametrize("init", [{"endpoint": "https://x.invalid"}, {"key": "k"}])
def test_construction_needs_both_or_neither(init: dict[str, str]) -> None:
    with pytest.raises(ValueError) as raised:
        AzureAIDocumentIntelligenceLoader(**init)
    assert str(raised.value) == "endpoint and key must both be provided or both be omitted at init."


def test_an_answer_at_hand_needs_no_credentials_and_logs_only_the_extraction(loader: AzureAIDocumentIntelligenceLoader, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    paragraph = {"content": "Pasal satu dua", "spans": [{"offset": 0, "length": 14}], "boundingRegions": region(inches(1, 1, 3, 1.5)), "role": "title"}
    elements = loader.load("missing.pdf", raw_output=result(paragraphs=[paragraph]), loaded_elements=[{"text": "x"}])
    assert [e["text"] for e in elements] == ["Pasal satu dua"]
    assert list(elements[0]["metadata"]) == [
        "source", "source_type", "loaded_datetime", "bounding_regions", "page_number", "coordinates", "role",
        "paragraph_index", "word_confidences", "avg_word_confidence",
    ]
    assert extra(elements, "page_number", "coordinates", "role", "paragraph_index", "word_confidences") == [
        (1, [72, 216, 108, 72], "title", 0, [0.9, 0.8, 0.7]),
    ]
    assert elements[0]["metadata"]["avg_word_confidence"] == pytest.approx(0.8)
    assert [r.getMessage() for r in caplog.records if r.name == LOGGER] == [
        "Extracted 1 paragraphs from the document.",
        "Extracted 0 tables from the document.",
        "Extracted 0 figures from the document.",
        "Combined elements from texts and tables: 1 elements.",
        "Combined elements from texts, tables, and figures: 1 elements.",
    ]


@pytest.mark.parametrize(
    ("spans", "matched"),
    [
        pytest.param([{"offset": 6, "length": 4}], [0.8], id="exactly-one-word"),
        pytest.param([{"offset": 3, "length": 5}], [0.9, 0.8], id="straddles-two-words"),
        pytest.param([{"offset": 5, "length": 1}], [], id="between-words"),
        pytest.param([{"offset": 7, "length": 0}], [0.8], id="empty-span-inside-a-word"),
        pytest.param([{"offset": 6, "length": 0}], [], id="empty-span-at-a-word-start"),
        pytest.param([{"offset": 11, "length": 3}, {"offset": 0, "length": 5}], [0.7, 0.9], id="spans-keep-their-order"),
        pytest.param([{"offset": 0, "length": 8}, {"offset": 7, "length": 1}], [0.9, 0.8, 0.8], id="a-word-in-two-spans-counts-twice"),
        pytest.param([{"offset": 23}], [], id="length-absent"),
        pytest.param([{"offset": 22, "length": 2}], [1.0], id="confidence-absent-counts-one"),
        pytest.param([], [], id="no-spans"),
    ],
)
def test_span_confidence_matches_the_overlapping_words(loader: AzureAIDocumentIntelligenceLoader, spans: list[Any], matched: list[float]) -> None:
    scored = loader._build_scored_word_spans(result())
    confidences, mean = loader._resolve_span_confidence(spans, scored)
    assert confidences == matched
    assert mean == (pytest.approx(sum(matched) / len(matched)) if matched else None)


def test_span_confidence_agrees_with_the_plain_bisection_on_random_words(loader: AzureAIDocumentIntelligenceLoader) -> None:
    """The fast path takes most words as one slice; the plain walk checks every candidate word."""
    rng = random.Random(7)

    def plain(spans: list[dict[str, int]], scored: list[tuple[int, int, float]]) -> list[float]:
        starts = [start for start, _, _ in scored]
        matched = []
        for span in spans:
            start, end = span["offset"], span["offset"] + span["length"]
            for word_start, word_end, confidence in scored[max(bisect.bisect_left(starts, start) - 1, 0) : bisect.bisect_left(starts, end)]:
                if word_end > start:
                    matched.append(confidence)
        return matched

    for _ in range(300):
        starts = sorted(rng.randrange(60) for _ in range(rng.randrange(12)))
        scored = [(start, start + rng.choice([0, 0, 1, 3, 7]), rng.random()) for start in starts]
        spans = [{"offset": rng.randrange(-3, 65), "length": rng.choice([-2, 0, 1, 4, 9, 30])} for _ in range(rng.randrange(4))]
        assert loader._resolve_span_confidence(spans, scored)[0] == plain(spans, scored)


def test_lines_carry_their_page_position_and_no_paragraph_keys(loader: AzureAIDocumentIntelligenceLoader, caplog: pytest.LogCaptureFixture) -> None:
    pages = [
        {"pageNumber": 1, "words": WORDS[:3], "lines": [{"content": "Pasal satu dua", "spans": [{"offset": 0, "length": 14}], "polygon": inches(1, 1, 3, 1.25)}]},
        {"pageNumber": 2, "words": WORDS[3:], "lines": [{"content": "Tabel A B", "spans": [{"offset": 15, "length": 9}], "polygon": []}]},
    ]
    elements = loader.load("scan.pdf", raw_output={"pages": pages, "paragraphs": [{"content": "unused"}]}, extraction_level="line")
    assert [e["text"] for e in elements] == ["Pasal satu dua", "Tabel A B"]
    assert list(elements[0]["metadata"])[3:] == ["bounding_regions", "page_number", "coordinates", "word_confidences", "avg_word_confidence"]
    assert elements[0]["metadata"]["bounding_regions"] == [{"pageNumber": 1, "polygon": inches(1, 1, 3, 1.25)}]
    assert extra(elements, "page_number", "coordinates", "word_confidences") == [
        (1, [72, 216, 90, 72], [0.9, 0.8, 0.7]),
        (None, None, [0.6, 0.5, 1.0]),
    ]
    assert "No bounding regions found for Line 0 on page 2." in caplog.messages


def test_paragraphs_without_regions_keep_their_index_and_role(loader: AzureAIDocumentIntelligenceLoader, caplog: pytest.LogCaptureFixture) -> None:
    two_pages = region(inches(1, 10, 3, 11)) + region(inches(1, 0.5, 3, 1), page=2)
    paragraphs = [{"content": "judul"}, {"content": "lanjut", "boundingRegions": two_pages, "role": "footnote"}]
    first, second = loader.load("scan.pdf", raw_output=result(paragraphs=paragraphs))
    assert list(first["metadata"])[3:] == ["role", "paragraph_index", "word_confidences", "avg_word_confidence"]
    assert (first["metadata"]["role"], first["metadata"]["paragraph_index"], first["metadata"]["word_confidences"]) == (None, 0, [])
    assert first["metadata"]["avg_word_confidence"] is None
    assert second["metadata"]["bounding_regions"] == two_pages and second["metadata"]["page_number"] == 1
    assert "No bounding regions found for Paragraph 0." in caplog.messages


@pytest.mark.parametrize(
    ("raw_output", "error"),
    [
        pytest.param({"paragraphs": [{"content": "x"}]}, KeyError, id="no-pages"),
        pytest.param(result(paragraphs=[{"spans": []}]), KeyError, id="paragraph-without-content"),
        pytest.param(result(paragraphs=[{"content": "x", "boundingRegions": region([1, 1, 2, 1])}]), IndexError, id="short-polygon"),
    ],
)
def test_malformed_results_fail_the_load(loader: AzureAIDocumentIntelligenceLoader, raw_output: dict[str, Any], error: type) -> None:
    with pytest.raises(error):
        loader.load("scan.pdf", raw_output=raw_output)


def test_an_unknown_extraction_level_is_refused_before_anything_else(loader: AzureAIDocumentIntelligenceLoader) -> None:
    with pytest.raises(ValueError, match="'LINE' is not a valid ExtractionLevel"):
        loader.load("scan.pdf", raw_output=result(), extraction_level="LINE")
    with pytest.raises(ValueError):
        AzureAIDocumentIntelligenceLoader(extraction_level="Paragraph")
    with pytest.raises(UnsupportedFileExtensionError):
        loader.load("scan.png", raw_output=result())
    assert AzureAIDocumentIntelligenceLoader(extraction_level="line").default_extraction_level is ExtractionLevel.LINE


def test_tables_fill_their_grid_with_cell_texts_and_mean_confidences(loader: AzureAIDocumentIntelligenceLoader, caplog: pytest.LogCaptureFixture) -> None:
    cells = [
        {"rowIndex": 0, "columnIndex": 0, "rowSpan": 2, "columnSpan": 3, "content": "Tabel A", "spans": [{"offset": 15, "length": 7}], "kind": "columnHeader"},
        {"rowIndex": 2, "columnIndex": 1, "content": "B", "spans": [{"offset": 23, "length": 1}]},
        {"rowIndex": 2, "columnIndex": 2, "content": "-"},
    ]
    tables = [
        {"rowCount": 3, "columnCount": 3, "cells": cells, "caption": {"content": "Tabel 1"}, "boundingRegions": region(inches(1, 4, 7, 6))},
        {"rowCount": 1, "columnCount": 1, "cells": [{"rowIndex": 0, "columnIndex": 0, "content": "lepas"}], "caption": {}},
    ]
    (first,) = Element.from_list_dict(loader.load("scan.pdf", raw_output=result(tables=tables)))
    assert "No bounding regions found for Table 1." in caplog.messages, "a table without a position stays out of the merge"
    _, second = loader._extract_tables(result(tables=tables), element().metadata, loader._build_scored_word_spans(result()))
    metadata = first.metadata.model_dump()
    assert list(metadata)[3:] == [
        "bounding_regions", "page_number", "coordinates", "raw_table", "caption", "word_confidences", "cell_confidence", "avg_word_confidence",
    ]
    assert metadata["raw_table"] == [["Tabel A"] * 3, ["Tabel A"] * 3, ["", "B", "-"]]
    assert metadata["cell_confidence"] == [[pytest.approx(0.55)] * 3] * 2 + [[None, 1.0, None]]
    assert metadata["word_confidences"] == [0.6, 0.5, 1.0]
    assert metadata["avg_word_confidence"] == pytest.approx(0.7)
    assert (metadata["caption"], metadata["coordinates"], first.structure) == ("Tabel 1", [72, 504, 432, 288], "table")
    assert first.text.splitlines()[2].startswith("|  0 | Tabel A")
    assert second.metadata.caption is None and second.metadata.avg_word_confidence is None
    assert "page_number" not in second.metadata.model_dump()


@pytest.mark.parametrize(
    ("cell", "error", "message"),
    [
        pytest.param({"rowIndex": -1, "columnIndex": 0, "content": "x"}, ValueError, "Table 0 has a cell with a negative position: cell 0 starts at row -1, column 0", id="negative-row"),
        pytest.param({"rowIndex": 0, "columnIndex": 1, "content": "x", "columnSpan": 2}, IndexError, "out of range", id="past-the-grid"),
        pytest.param({"rowIndex": 0, "columnIndex": 0}, KeyError, "content", id="no-content"),
    ],
)
def test_cells_outside_the_grid_fail_the_load(loader: AzureAIDocumentIntelligenceLoader, cell: dict[str, Any], error: type, message: str) -> None:
    table = {"rowCount": 1, "columnCount": 2, "cells": [cell], "boundingRegions": region(inches(1, 1, 2, 2))}
    with pytest.raises(error, match=message):
        loader.load("scan.pdf", raw_output=result(tables=[table]))


def test_polygons_become_rounded_coordinates_and_unrounded_crop_rectangles(loader: AzureAIDocumentIntelligenceLoader) -> None:
    polygon = [1.0, 1.0, 3.0, 1.0, 3.0, 2.5, 1.0, 2.5]
    assert loader._polygon_to_coordinates(polygon) == [72, 216, 180, 72]
    assert tuple(loader._polygon_to_rect(polygon)) == (72, 72, 216, 180)
    halves = [2.5 / 72, 3.5 / 72, 4.5 / 72, 3.5 / 72, 4.5 / 72, 6.5 / 72, 2.5 / 72, 6.5 / 72, 99, 99]
    assert loader._polygon_to_coordinates(halves) == [2, 4, 6, 4]


@pytest.fixture
def figure_pdf(tmp_path: Path) -> str:
    document = pymupdf.open()
    for colour in ((1, 0, 0), (0, 0, 1)):
        page = document.new_page(width=612, height=792)
        page.draw_rect(pymupdf.Rect(72, 72, 216, 180), color=colour, fill=colour)
    path = tmp_path / "figures.pdf"
    document.save(path)
    return str(path)


def png_of(element: dict[str, Any]) -> Image.Image:
    return Image.open(io.BytesIO(base64.b64decode(element["metadata"]["media"][0]["media_content"], validate=True)))


def test_figures_are_cut_from_their_first_region_at_the_page_scale(
    loader: AzureAIDocumentIntelligenceLoader, figure_pdf: str, caplog: pytest.LogCaptureFixture
) -> None:
    figures = [
        {"boundingRegions": region(inches(1, 1, 3, 2.5), page=2) + region(inches(0, 0, 1, 1)), "elements": ["/paragraphs/7", "/tables/0", "/paragraphs/3"], "caption": {"content": "Gambar 1"}},
        {"elements": ["/paragraphs/1"]},
        {"boundingRegions": region(inches(1.25, 1.25, 1.75, 1.5))},
    ]
    first, second = loader.load(figure_pdf, raw_output=result(figures=figures))
    assert list(first["metadata"])[3:] == ["bounding_regions", "page_number", "coordinates", "media", "last_paragraph_index", "caption"]
    assert (first["structure"], first["metadata"]["page_number"], first["metadata"]["last_paragraph_index"]) == ("image", 2, 3)
    assert first["text"] == f"[{first['metadata']['media'][0]['media_id']}]" and first["metadata"]["caption"] == "Gambar 1"
    picture = png_of(first)
    assert picture.format == "PNG" and picture.size == (144, 108)
    assert picture.convert("RGB").getpixel((70, 50)) == (0, 0, 255), "cut from the second page"
    assert png_of(second).size == (36, 18) and second["metadata"]["last_paragraph_index"] == -1
    assert "No bounding regions found for Figure 1." in caplog.messages


def test_results_without_figures_never_open_the_pdf(loader: AzureAIDocumentIntelligenceLoader, tmp_path: Path) -> None:
    assert loader.load(str(tmp_path / "absent.pdf"), raw_output=result(figures=[])) == []
    with pytest.raises(FileNotFoundError):
        loader.load(str(tmp_path / "absent.pdf"), raw_output=result(figures=[{"boundingRegions": region(inches(1, 1, 2, 2))}]))


def element(**metadata: Any) -> Element:
    return Element(text="x", metadata=ElementMetadata(source="s", source_type="pdf", loaded_datetime="t", **metadata))


ORDER = [
    pytest.param({"page_number": 2, "last_paragraph_index": 9}, {"page_number": 3, "paragraph_index": 1}, True, id="earlier-page"),
    pytest.param({"page_number": 2, "last_paragraph_index": 0}, {"page_number": 1, "paragraph_index": 5}, False, id="later-page"),
    pytest.param({"page_number": 1, "last_paragraph_index": 5}, {"page_number": 1, "paragraph_index": 6}, True, id="before-next-paragraph"),
    pytest.param({"page_number": 1, "last_paragraph_index": 5}, {"page_number": 1, "paragraph_index": 5}, False, id="after-its-paragraph"),
    pytest.param({"page_number": 1, "coordinates": [0, 9, 100, 50]}, {"page_number": 1, "coordinates": [0, 9, 140, 100]}, False, id="bottom-equals-top"),
    pytest.param({"page_number": 1, "coordinates": [0, 9, 99, 50]}, {"page_number": 1, "coordinates": [0, 9, 140, 100]}, True, id="bottom-above-top"),
    pytest.param({"page_number": 1, "coordinates": [0, 9, 99, 50], "last_paragraph_index": -1}, {"paragraph_index": 4}, False, id="text-without-position"),
    pytest.param({"page_number": 1, "coordinates": [0, 9, 99, 50], "last_paragraph_index": 2}, {"paragraph_index": 4}, True, id="text-without-position-by-paragraph"),
]


@pytest.mark.parametrize(("figure", "text", "before"), ORDER)
def test_a_figure_precedes_a_text_by_page_then_paragraph_then_position(
    loader: AzureAIDocumentIntelligenceLoader, figure: dict[str, Any], text: dict[str, Any], before: bool
) -> None:
    assert loader._is_figure_before_textual_element(element(**figure), element(**text)) is before


def test_figures_merge_into_the_reading_order_in_one_pass(loader: AzureAIDocumentIntelligenceLoader) -> None:
    texts = [element(page_number=1, paragraph_index=0), element(page_number=1, paragraph_index=1), element(page_number=3, paragraph_index=2)]
    figures = [element(page_number=2, last_paragraph_index=0), element(page_number=4, last_paragraph_index=2), element(page_number=5)]
    merged = loader._merge_figures_with_textual_elements(texts, figures)
    assert [id(item) for item in merged] == [id(item) for item in (texts[0], texts[1], figures[0], texts[2], figures[1], figures[2])]
    assert loader._merge_figures_with_textual_elements([], figures) == figures
    assert loader._merge_figures_with_textual_elements(texts, []) == texts


def test_tables_replace_the_paragraphs_they_cover_and_uncovered_ones_keep_their_place(loader: AzureAIDocumentIntelligenceLoader) -> None:
    paragraphs = [
        {"content": "atas", "boundingRegions": region(inches(1, 1, 7, 1.5))},
        {"content": "sel", "boundingRegions": region(inches(1.1, 2.1, 2, 2.4))},
        {"content": "bawah", "boundingRegions": region(inches(1, 8, 7, 8.5))},
    ]
    covering = {"rowCount": 1, "columnCount": 1, "cells": [{"rowIndex": 0, "columnIndex": 0, "content": "sel"}], "boundingRegions": region(inches(1, 2, 7, 3))}
    apart = {"rowCount": 1, "columnCount": 1, "cells": [{"rowIndex": 0, "columnIndex": 0, "content": "lepas"}], "boundingRegions": region(inches(1, 5, 7, 6))}
    overlapping = {"rowCount": 1, "columnCount": 1, "cells": [{"rowIndex": 0, "columnIndex": 0, "content": "tumpang"}], "boundingRegions": region(inches(5, 8.25, 7, 9))}
    elements = loader.load("scan.pdf", raw_output=result(paragraphs=paragraphs, tables=[covering, apart, overlapping]))
    assert [(e["structure"], e["metadata"]["raw_table"][0][0] if e["structure"] == "table" else e["text"]) for e in elements] == [
        ("uncategorized", "atas"), ("table", "sel"), ("table", "lepas"), ("uncategorized", "bawah"),
    ]


def test_a_scanned_pdf_loads_through_the_service_with_scripted_tables_roles_and_figures(
    document_intelligence: Any, small_pdf: Any, tmp_path: Path, caplog: pytest.LogCaptureFixture
) -> None:
    pdf = small_pdf(["PERATURAN PRESIDEN", "Pasal 1"], ["Pasal 2"])
    document_intelligence.script(
        roles={0: "title"},
        figures=[{"boundingRegions": region(inches(0, 0, 1, 0.5), page=2), "elements": ["/paragraphs/1"]}],
        tables=[{"rowCount": 1, "columnCount": 1, "cells": [{"rowIndex": 0, "columnIndex": 0, "content": "T"}], "boundingRegions": region(inches(1, 9, 3, 10))}],
    )
    caplog.set_level(logging.INFO)
    loader = AzureAIDocumentIntelligenceLoader(document_intelligence.url, AZURE_KEY, raw_cache_class=SQLiteHybridCache, features=("ocrHighResolution",))
    elements = loader.load(pdf, raw_cache_kwargs={"folder": tmp_path / "cache"})
    again = loader.load(pdf, raw_cache_kwargs={"folder": tmp_path / "cache"})
    assert [e["structure"] for e in again] == [e["structure"] for e in elements]
    assert len(document_intelligence.operations) == 1
    (operation,) = document_intelligence.operations.values()
    assert operation.features == ["ocrHighResolution"]
    texts = [(e["structure"], e["text"], e["metadata"].get("role"), e["metadata"]["page_number"]) for e in elements]
    assert texts[:3] == [("uncategorized", "PERATURAN PRESIDEN", "title", 1), ("uncategorized", "Pasal 1", None, 1), ("table", texts[2][1], None, 1)]
    assert [t[0] for t in texts[3:]] == ["image", "uncategorized"] and texts[4][1] == "Pasal 2"
    assert all(0 < c <= 1 for e in elements for c in e["metadata"].get("word_confidences", []))
    assert caplog.messages.count("Loading document using Azure AI Document Intelligence Raw Loader.") == 2
