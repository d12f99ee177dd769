"""The one answer of every PDF loader for a file that is locked: `EncryptedFileError`, saying how it is locked.

A file is locked by its security handler: the standard one asks for a password; the public-key one
("Adobe.PubSec") opens only with the private key of a certificate the file was encrypted for. The readers
say so in their own ways (MuPDF cannot open it, pdfminer knows no such filter, PDFBox finds the
decryption material incompatible), so the handler is read from the file's trailer itself.
"""

from __future__ import annotations

from typing import Any

from pdfminer.pdfdocument import PDFDocument
from pdfminer.pdfparser import PDFParser
from pdfminer.pdftypes import resolve1
from pdfminer.psparser import PSLiteral

from kavo_ferrant.loader.exceptions import EncryptedFileError
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.reader_failures import encrypted_file_error

_STANDARD_HANDLER = "Standard"
_PUBLIC_KEY_HANDLER = "Adobe.PubSec"


class _TrailerReader(PDFDocument):
    """pdfminer's document without the decryption set up: its trailers, cross-references and catalog only."""

    def _initialize_password(self, password: str = "") -> None:
        return None


def security_handler(path: str) -> str | None:
    """The name of the security handler the PDF at `path` is encrypted with, or None for a file that is not
    encrypted or whose trailer cannot be read."""
    try:
        with opened_file(path) as file:
            encryption = _TrailerReader(PDFParser(file)).encryption
            if encryption is None:
                return None
            handler = resolve1(resolve1(encryption[1]).get("Filter"))
    except Exception:  # a trailer pdfminer cannot read: the reader's own error says more
        return None
    return _name(handler)


def _name(value: Any) -> str:
    if isinstance(value, PSLiteral):
        return str(value.name)
    return value.decode("latin-1") if isinstance(value, bytes) else str(value)


def locked_file_error(source: str, component: str | None = None) -> EncryptedFileError | None:
    """The loader's error for a PDF locked by any other handler than the password one, or None for a file
    that is not so locked."""
    handler = security_handler(source)
    if handler is None or handler == _STANDARD_HANDLER:
        return None
    if handler == _PUBLIC_KEY_HANDLER:
        how = "encrypted for the holders of certain certificates (a public-key security handler)"
        remedy = "Ask a holder of one of those certificates to open it with the certificate's private key"
    else:
        how = f"encrypted with the security handler {handler!r}"
        remedy = "Open it in the program that handler belongs to"
    return EncryptedFileError(
        f"The file {source!r} is {how}, so its content cannot be read. {remedy}, remove the protection, "
        "save it again and load the saved copy.",
        component=component,
    )


def pdf_encrypted_error(source: str, component: str | None = None) -> EncryptedFileError:
    """The loader's error for a PDF that a reader cannot open without what locks it."""
    return locked_file_error(source, component) or encrypted_file_error(source, component)
