from __future__ import annotations

import json
import logging
import struct
import wave
from pathlib import Path

import fitz
import pytest
from conftest import element

from kavo_ferrant.loader.html import HTMLFlatLoader
from kavo_ferrant.xrn_router import LoaderRouter, PDFTextLayerLoaderRouter


@pytest.fixture(scope="module")
def router() -> LoaderRouter:
    return LoaderRouter()


def _write(path: Path, content: object) -> str:
    if isinstance(content, bytes):
        path.write_bytes(content)
    elif isinstance(content, str):
        path.write_text(content, encoding="utf-8")
    else:
        path.write_text(json.dumps(content), encoding="utf-8")
    return str(path)


@pytest.mark.parametrize(
    ("url", "expected"),
    [
        ("https://www.youtube.com/watch?v=abc", "audio_loader"),
        ("https://m.youtube.com/watch?v=abc", "audio_loader"),
        ("HTTPS://WWW.YOUTUBE.COM/WATCH?V=ABC", "audio_loader"),
        ("youtube.com/watch?v=abc", "audio_loader"),
        ("https://youtu.be/abc", "audio_loader"),
        ("https://youtube.com", "audio_loader"),
        ("https://music.youtube.com/watch?v=abc", "uncategorized"),
        ("https://youtube.com.evil.example/watch", "uncategorized"),
        ("https://youtube.com:443/watch", "uncategorized"),
        ("https://example.com/a.pdf", "uncategorized"),
    ],
)
def test_urls(router: LoaderRouter, url: str, expected: str) -> None:
    assert router.route(url) == {"loader_type": expected}


@pytest.mark.parametrize(
    ("name", "expected"),
    [
        ("a.pdf", "pdf_loader"),
        ("SCAN.PDF", "pdf_loader"),
        ("a.docx", "docx_loader"),
        ("A.DOCX", "docx_loader"),
        ("a.pptx", "pptx_loader"),
        ("a.html", "html_loader"),
        ("a.tsv", "csv_loader"),
        ("a.SSV", "csv_loader"),
        ("a.xlsm", "xlsx_loader"),
        ("archive.xlsx.pdf", "pdf_loader"),
        ("a.htm", "html_loader"),
        ("A.HTM", "html_loader"),
        ("a.xhtml", "html_loader"),
        ("page.XHTML", "html_loader"),
        ("a.shtml", "html_loader"),
        (".pdf", "txt_loader"),
        ("notes", "txt_loader"),
    ],
)
def test_extension_table_ignores_case(router: LoaderRouter, tmp_path: Path, name: str, expected: str) -> None:
    assert router.route(_write(tmp_path / name, "plain text"), "ignored") == {"loader_type": expected}


@pytest.mark.parametrize("name", ["page.htm", "PAGE.HTM", "page.xhtml", "Page.XHTML"])
def test_a_routed_page_of_any_page_extension_loads_through_the_html_loader(
    router: LoaderRouter, tmp_path: Path, name: str
) -> None:
    page = (
        '<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
        "<head><title>T</title></head><body><p>Head<em>ing</em> text</p></body></html>"
    )
    source = _write(tmp_path / name, page)
    assert router.route(source) == {"loader_type": "html_loader"}
    assert [element["text"] for element in HTMLFlatLoader().load(source)] == ["T", "Heading text"]


def test_missing_paths_directories_and_other_values_are_uncategorized(router: LoaderRouter, tmp_path: Path) -> None:
    for source in (str(tmp_path / "missing.pdf"), str(tmp_path), "", "a\0b", None, 42, Path("x.pdf"), ["a.pdf"]):
        assert router.route(source) == {"loader_type": "uncategorized"}


SCRAPE = {"wayline_scrape_result": {"content": [{"a": 1}]}, "element_metadata": {}}
WEB_DOCUMENT = {"content": "<p>x</p>", "element_metadata": {"source_type": "html"}}
WAYLINE = {
    "data": [],
    "metadata": {"page": 1, "page_size": 10, "total_items": 0, "total_pages": 0, "source_integrity": []},
}
QUILLO = {"source": "s", "markdown": None, "html": None, "metadata": {}, "json": None, "fetched_at": "now"}
DOCS_TAB = {"documentId": "d", "tabs": [{"documentTab": {"body": {"content": []}}}]}


@pytest.mark.parametrize(
    ("content", "expected"),
    [
        ([], "json_elements_loader"),
        ([element("x")], "json_elements_loader"),
        (["a", "b"], "txt_loader"),
        (5, "txt_loader"),
        (None, "txt_loader"),
        ("{not json", "txt_loader"),
        (b"\xff\xfe{}", "txt_loader"),
        (SCRAPE, "wayline_scrape_json_loader"),
        ({**SCRAPE, "wayline_scrape_result": {"content": []}}, "txt_loader"),
        ({**SCRAPE, **WEB_DOCUMENT, "element_metadata": {"source_type": "html"}}, "wayline_scrape_json_loader"),
        (WAYLINE, "wayline_json_loader"),
        ({**WAYLINE, "metadata": {**WAYLINE["metadata"], "source_integrity": None}}, "txt_loader"),
        (QUILLO, "quillo_json_loader"),
        ({**QUILLO, "fetched_at": 1}, "txt_loader"),
        (DOCS_TAB, "google_docs_loader"),
        ({"documentId": "d", "body": {"content": []}}, "google_docs_loader"),
        ({"tabs": DOCS_TAB["tabs"]}, "txt_loader"),
        ({"documentId": "d", "tabs": [1, None, {"documentTab": {"body": {"content": []}}}]}, "google_docs_loader"),
        (WEB_DOCUMENT, "html_loader"),
        ({**WEB_DOCUMENT, "element_metadata": {"source_type": "pdf"}}, "txt_loader"),
        ({"anything": 1}, "txt_loader"),
    ],
)
def test_json_shapes(router: LoaderRouter, tmp_path: Path, content: object, expected: str) -> None:
    assert router.route(_write(tmp_path / "data.json", content)) == {"loader_type": expected}


@pytest.mark.parametrize(
    "docs",
    [
        {"documentId": "d", "tabs": None},
        {"documentId": "d", "tabs": 3},
        {"documentId": "d", "tabs": True},
        {"documentId": "d", "tabs": [{"documentTab": None}]},
        {"documentId": "d", "tabs": [{"documentTab": "text"}]},
        {"documentId": "d", "tabs": [{"documentTab": [1]}]},
    ],
)
def test_malformed_docs_tabs_are_not_a_docs_document(router: LoaderRouter, tmp_path: Path, docs: dict) -> None:
    assert router.route(_write(tmp_path / "doc.json", docs)) == {"loader_type": "txt_loader"}


def test_unreadable_json_logs_its_error(router: LoaderRouter, tmp_path: Path, caplog) -> None:
    path = _write(tmp_path / "bad.json", "{")
    with caplog.at_level(logging.INFO, logger="LoaderRouter"):
        router.route(path)
    assert any(r.getMessage().startswith("Failed to load JSON file: " + path + " with error: ") for r in caplog.records)


def _wav(path: Path) -> None:
    with wave.open(str(path), "wb") as audio:
        audio.setnchannels(1)
        audio.setsampwidth(2)
        audio.setframerate(8000)
        audio.writeframes(struct.pack("<800h", *([0] * 800)))


def _png(path: Path) -> None:
    pixmap = fitz.Pixmap(fitz.csRGB, fitz.IRect(0, 0, 4, 4), False)
    path.write_bytes(pixmap.tobytes("png"))


@pytest.mark.parametrize(
    ("name", "make", "expected"),
    [
        ("sound.bin", _wav, "audio_loader"),
        ("picture.dat", _png, "image_loader"),
        ("notes", lambda p: p.write_text("halo dunia"), "txt_loader"),
        ("empty", lambda p: p.write_bytes(b""), "txt_loader"),
        ("blob", lambda p: p.write_bytes(bytes(range(128, 256)) * 4), "uncategorized"),
    ],
)
def test_content_probes(router: LoaderRouter, tmp_path: Path, name: str, make, expected: str) -> None:
    path = tmp_path / name
    make(path)
    assert router.route(str(path)) == {"loader_type": expected}


def test_video_probe_recognises_a_matroska_file(router: LoaderRouter, tmp_path: Path) -> None:
    # An EBML header whose doc type is "matroska" is all libmagic needs.
    header = bytes.fromhex("1a45dfa3") + bytes([0x9F]) + bytes.fromhex("4282") + bytes([0x88]) + b"matroska"
    path = tmp_path / "clip"
    path.write_bytes(header + bytes(64))
    assert router.route(str(path)) == {"loader_type": "video_loader"}


@pytest.mark.parametrize(
    ("overrides", "source", "expected"),
    [
        ({"uncategorized": "txt_loader"}, "missing", "txt_loader"),
        ({"pdf_loader": "pymupdf_pdfplumber"}, "a.pdf", "pymupdf_pdfplumber"),
        ({"audio_loader": "video_loader"}, "https://youtu.be/x", "video_loader"),
        (None, "a.pdf", "pdf_loader"),
        ({}, "a.pdf", "pdf_loader"),
        ({"docx_loader": "x"}, "a.pdf", "pdf_loader"),
    ],
)
def test_overrides(router: LoaderRouter, tmp_path: Path, overrides: object, source: str, expected: str) -> None:
    if source.endswith(".pdf"):
        source = _write(tmp_path / source, "x")
    assert router.route(source, loader_type_overrides=overrides) == {"loader_type": expected}


def test_debug_lines_show_the_type_value(router: LoaderRouter, caplog) -> None:
    with caplog.at_level(logging.DEBUG, logger="LoaderRouter"):
        router.route("https://youtu.be/x")
    assert [r.getMessage() for r in caplog.records] == [
        "Routing source: https://youtu.be/x",
        "Successfully routed source: https://youtu.be/x to loader type: audio_loader",
    ]


def test_subclasses_log_under_their_own_name() -> None:
    assert LoaderRouter().logger.name == "LoaderRouter"
    assert PDFTextLayerLoaderRouter().logger.name == "PDFTextLayerLoaderRouter"
