"""Every PDF loader gives one answer for each way a file cannot be read: a file locked for a certificate's
holder is an `EncryptedFileError` saying so, and MuPDF's bare errors on forms nested past its stack are the
loader's own error."""

from __future__ import annotations

from pathlib import Path

import pymupdf
import pytest

from pdf_shapes import write_certificate_encrypted, write_nested_forms

from kavo_ferrant.loader.exceptions import EncryptedFileError, UnreadablePDFError
from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFMinerWordLoader, PDFPageLoader, PDFPlumberLoader
from kavo_ferrant.loader.pdf import PyMuPDFLoader, PyMuPDFSpanLoader, TabulaLoader, TextInjectPDFPlumberLoader

PYMUPDF_LOADERS = [PyMuPDFLoader, PyMuPDFSpanLoader, PDFPageLoader]
PDFMINER_LOADERS = [PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TextInjectPDFPlumberLoader]


@pytest.mark.parametrize("loader_class", [*PYMUPDF_LOADERS, *PDFMINER_LOADERS, TabulaLoader])
def test_a_file_encrypted_for_a_certificate_is_an_encrypted_file_saying_so(tmp_path, loader_class):
    path = write_certificate_encrypted(tmp_path / "for-holders.pdf")
    with pytest.raises(EncryptedFileError, match=r"for-holders\.pdf' is encrypted for the holders of certain certificates"):
        loader_class().load(str(path))


def test_forms_nested_100_deep_are_read_by_pdfminer(tmp_path):
    path = write_nested_forms(tmp_path / "nested.pdf", 100)
    assert [element["text"] for element in PDFMinerLoader().load(str(path))] == [
        "a line of the page",
        "text at the bottom of the forms",
    ]


@pytest.mark.parametrize("loader_class", PYMUPDF_LOADERS)
def test_forms_nested_past_mupdfs_stack_are_the_loaders_error(tmp_path, loader_class):
    path = write_nested_forms(tmp_path / "nested.pdf", 100)
    with pytest.raises(UnreadablePDFError, match=r"nested\.pdf' cannot be read: .*exception stack overflow") as caught:
        loader_class().load(str(path))
    assert caught.value.debug_info["component"] == loader_class.__name__


def write_aes_256_with_empty_owner_password(path: Path) -> Path:
    document = pymupdf.open()
    document.new_page().insert_text((72, 72), "text behind an empty owner password")
    document.save(path, encryption=pymupdf.PDF_ENCRYPT_AES_256, user_pw="user", owner_pw="")
    return path


def test_an_aes_256_file_with_an_empty_owner_password(tmp_path):
    # pdfminer opens it with the empty password as its owner's; MuPDF takes the empty password for no one's.
    path = write_aes_256_with_empty_owner_password(tmp_path / "owner.pdf")
    assert [e["text"] for e in PDFMinerLoader().load(str(path))] == ["text behind an empty owner password"]
    for loader_class in PYMUPDF_LOADERS:
        with pytest.raises(EncryptedFileError, match=r"owner\.pdf' is encrypted or password-protected"):
            loader_class().load(str(path))
