"""A source given as a path object loads, routes and records as its string does."""

from __future__ import annotations

import json
import re
import shutil
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pymupdf
import pytest

from kavo_ferrant.chunker.structured_element.structured_element_chunker import StructuredElementChunker
from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.docx.docx2python_loader import DOCX2PythonLoader
from kavo_ferrant.loader.docx.python_docx_loader import PythonDOCXLoader
from kavo_ferrant.loader.google.google_docs_json_loader import GoogleDocsJSONLoader
from kavo_ferrant.loader.html.flat.html_flat_loader import HTMLFlatLoader
from kavo_ferrant.loader.html.nested.html_nested_loader import HTMLNestedLoader
from kavo_ferrant.loader.image.image_loader import ImageLoader
from kavo_ferrant.loader.json.json_elements_loader import JSONElementsLoader
from kavo_ferrant.loader.pdf.pdf_miner_loader import PDFMinerLoader
from kavo_ferrant.loader.pdf.pdf_miner_word_loader import PDFMinerWordLoader
from kavo_ferrant.loader.pdf.pdf_page_loader import PDFPageLoader
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.loader.pdf.pymupdf_span_loader import PyMuPDFSpanLoader
from kavo_ferrant.loader.pipeline_loader import PipelineLoader
from kavo_ferrant.loader.pptx.python_pptx_loader import PythonPPTXLoader
from kavo_ferrant.loader.txt.txt_loader import TXTLoader
from kavo_ferrant.loader.xlsx.openpyxl_loader import OpenpyxlLoader
from kavo_ferrant.utils.file_utils import save_to_json
from kavo_ferrant.xrn_router import (
    ConverterRouter,
    DownloaderRouter,
    LoaderRouter,
    ParserRouter,
    PDFTextLayerLoaderRouter,
)
from kavo_ferrant.xrn_router.id_regulation import IDRegulationChunkerRouter, IDRegulationLoaderRouter

from .conftest import picture_bytes

FIXTURES = Path(__file__).resolve().parents[1] / "fixtures"
# What differs between two loads of one file: the clock and the ids records give themselves.
_PER_CALL_KEYS = {"loaded_datetime", "media_id"}
_MEDIA_ID = re.compile(r"image_[0-9a-f-]{36}")


def _pdf(folder: Path) -> Path:
    document = pymupdf.open()
    page = document.new_page()
    page.insert_text((72, 72), "Pasal 1 berlaku sejak diundangkan.", fontsize=12)
    path = folder / "akta.pdf"
    document.save(path)
    return path


def _copy(name: str) -> Callable[[Path], Path]:
    return lambda folder: Path(shutil.copy(FIXTURES / "office" / name, folder / name))


def _written(name: str, text: str) -> Callable[[Path], Path]:
    def write(folder: Path) -> Path:
        path = folder / name
        path.write_text(text, encoding="utf-8")
        return path

    return write


def _png(folder: Path) -> Path:
    path = folder / "gambar.png"
    path.write_bytes(picture_bytes())
    return path


def _elements(folder: Path) -> Path:
    metadata = {"source": "akta.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-02 03:04:05", "regulation_id": "pp-1-2021"}
    elements = [{"text": "Pasal 1", "structure": "paragraph", "metadata": metadata}]
    return Path(save_to_json(elements, str(folder), "elements"))


GOOGLE_DOC = {
    "documentId": "doc-1",
    "title": "Catatan",
    "body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "Satu kalimat.\n"}}]}}]},
}

LOADERS = {
    "pymupdf-blocks": (_pdf, PyMuPDFLoader),
    "pymupdf-spans": (_pdf, PyMuPDFSpanLoader),
    "pdf-pages": (_pdf, lambda: PDFPageLoader(dpi=36)),
    "pdfminer-worker": (_pdf, PDFMinerLoader),
    "pdfminer-words-worker": (_pdf, PDFMinerWordLoader),
    "docx2python": (_copy("libreoffice.docx"), DOCX2PythonLoader),
    "python-docx": (_copy("libreoffice.docx"), PythonDOCXLoader),
    "pptx": (_copy("libreoffice.pptx"), PythonPPTXLoader),
    "xlsx": (_copy("libreoffice.xlsx"), OpenpyxlLoader),
    "text-lines": (_written("catatan.txt", "baris satu\nbaris dua\n"), TXTLoader),
    "delimited-text": (_written("tabel.csv", "a,b\n1,2\n"), PandasLoader),
    "element-list": (_elements, JSONElementsLoader),
    "html-flat": (_written("halaman.html", "<h1>Judul</h1><p>Isi <a href='x.html'>tautan</a></p>"), HTMLFlatLoader),
    "html-nested": (_written("halaman.html", "<h1>Judul</h1><ul><li>satu</li></ul>"), HTMLNestedLoader),
    "image": (_png, ImageLoader),
    "google-docs-json": (_written("catatan.json", json.dumps(GOOGLE_DOC)), GoogleDocsJSONLoader),
}


def _comparable(value: Any) -> Any:
    if isinstance(value, dict):
        return {key: _comparable(item) for key, item in value.items() if key not in _PER_CALL_KEYS}
    if isinstance(value, list):
        return [_comparable(item) for item in value]
    return _MEDIA_ID.sub("image_<id>", value) if isinstance(value, str) else value


def _sources(value: Any) -> list[Any]:
    if isinstance(value, dict):
        found = [value["source"]] if "source" in value else []
        return found + [source for item in value.values() for source in _sources(item)]
    if isinstance(value, list):
        return [source for item in value for source in _sources(item)]
    return []


@pytest.mark.parametrize(("make", "loader"), LOADERS.values(), ids=LOADERS.keys())
def test_a_path_object_loads_as_its_string_does(tmp_path: Path, make, loader) -> None:
    path = make(tmp_path)

    from_path = loader().load(path)
    from_text = loader().load(str(path))

    assert _comparable(from_path) == _comparable(from_text)
    assert {type(source) for source in _sources(from_path)} == {str}


def test_a_path_object_runs_through_a_pipeline_and_its_chunks(tmp_path: Path) -> None:
    pipeline = PipelineLoader()
    pipeline.add_loader(PyMuPDFLoader())
    pipeline.add_loader(PDFPageLoader(dpi=36))

    elements = pipeline.load(_pdf(tmp_path))
    chunks = StructuredElementChunker().chunk([e for e in elements if e["structure"] != "page"], file_id="akta")

    assert elements[0]["metadata"]["source"] == "akta.pdf"
    assert chunks and chunks[0]["metadata"]["source"] == "akta.pdf"


def _regulation(folder: Path) -> Path:
    return Path(shutil.copy(FIXTURES / "regulations" / "pp-1-2021.pdf", folder / "pp-1-2021.pdf"))


ROUTERS = {
    "loader": (_copy("libreoffice.docx"), LoaderRouter),
    "converter": (_written("lama.doc", "not really a doc"), ConverterRouter),
    "downloader": (_pdf, DownloaderRouter),
    "pdf-text-layer": (_pdf, PDFTextLayerLoaderRouter),
    "parser": (_elements, ParserRouter),
    "regulation-chunker": (_elements, IDRegulationChunkerRouter),
    "regulation-loader": (_regulation, IDRegulationLoaderRouter),
}


@pytest.mark.parametrize(("make", "router"), ROUTERS.values(), ids=ROUTERS.keys())
def test_a_path_object_routes_as_its_string_does(tmp_path: Path, make, router) -> None:
    path = make(tmp_path)
    assert router().route(path) == router().route(str(path)) != router().route(str(tmp_path / "missing.bin"))
