from __future__ import annotations

import io
from pathlib import Path

import pytest


@pytest.fixture
def fast_retry() -> dict[str, object]:
    """Retry settings that keep the waits between attempts short."""
    return {"base_delay": 0.01, "max_delay": 0.05, "jitter": False}


def _make_pdf() -> bytes:
    import pymupdf

    document = pymupdf.open()
    document.new_page().insert_text((72, 72), "Pasal 1 Ketentuan umum")
    return document.tobytes()


def _make_docx() -> bytes:
    import docx

    document = docx.Document()
    document.add_paragraph("Pasal 1")
    buffer = io.BytesIO()
    document.save(buffer)
    return buffer.getvalue()


def _make_png() -> bytes:
    import pymupdf

    return pymupdf.Pixmap(pymupdf.csRGB, pymupdf.IRect(0, 0, 4, 4), False).tobytes("png")


@pytest.fixture
def output(tmp_path: Path) -> Path:
    return tmp_path / "out"


@pytest.fixture(scope="session")
def sample_files() -> dict[str, bytes]:
    """Real files of the kinds the sniffer must tell apart."""
    return {
        "pdf": _make_pdf(),
        "docx": _make_docx(),
        "png": _make_png(),
        "text": "Pasal 1\nKetentuan umum.\n".encode() * 20,
        "empty": b"",
    }
