"""What the five text-layer loaders share: the extension check, the source name and passing errors on."""

from __future__ import annotations

import shutil

import pytest

from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.pdf.pdf_miner_loader import PDFMinerLoader
from kavo_ferrant.loader.pdf.pdf_miner_word_loader import PDFMinerWordLoader
from kavo_ferrant.loader.pdf.pdf_plumber_loader import PDFPlumberLoader
from kavo_ferrant.loader.pdf.tabula_loader import TabulaLoader
from kavo_ferrant.loader.pdf.text_inject_pdf_plumber_loader import TextInjectPDFPlumberLoader

LOADERS = [PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TextInjectPDFPlumberLoader, TabulaLoader]

loaders = pytest.mark.parametrize("loader_class", LOADERS, ids=[c.__name__ for c in LOADERS])


@loaders
@pytest.mark.parametrize(
    ("source", "file_type"),
    [("report.pdf.txt", "'txt'"), ("/scans/2024.06/report", "'06/report'"), ("report.pdfx", "'pdfx'")],
    ids=["other-extension", "dot-in-folder-only", "longer-extension"],
)
def test_other_extensions_are_rejected_before_reading(loader_class, source: str, file_type: str) -> None:
    # None of these files exists, so any attempt to read one would fail otherwise.
    with pytest.raises(UnsupportedFileExtensionError) as caught:
        loader_class().load(source)

    assert f"The file type {file_type} is not supported. Please use a file of type: pdf." in str(caught.value)
    assert caught.value.debug_info["component"] == loader_class.__name__


@loaders
@pytest.mark.parametrize(
    ("original_source", "expected"),
    [(None, "SALES.PDF"), ("", "SALES.PDF"), ("https://example.org/files/sales.pdf", "https://example.org/files/sales.pdf")],
    ids=["absent", "empty-falls-back", "url-kept"],
)
def test_source_name_and_upper_case_extension(loader_class, sales_pdf, tmp_path, original_source, expected) -> None:
    upper = shutil.copy(sales_pdf.path, tmp_path / "SALES.PDF")
    kwargs = {} if original_source is None else {"original_source": original_source}

    elements = loader_class().load(str(upper), **kwargs)

    assert elements
    assert {e["metadata"]["source"] for e in elements} == {expected}
    assert len({e["metadata"]["loaded_datetime"] for e in elements}) == 1


@loaders
def test_library_errors_pass_unchanged(loader_class, tmp_path) -> None:
    with pytest.raises(FileNotFoundError):
        loader_class().load(str(tmp_path / "missing.pdf"))


@pytest.mark.parametrize("loader_class", [PDFMinerLoader, PDFMinerWordLoader], ids=["containers", "words"])
def test_text_loaders_ignore_loaded_elements(loader_class, sales_pdf) -> None:
    alone = loader_class().load(sales_pdf.path)
    earlier = [{"text": "earlier", "metadata": {"source": "x", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}}]

    assert [e["text"] for e in loader_class().load(sales_pdf.path, earlier)] == [e["text"] for e in alone]
