from __future__ import annotations

import io
from collections.abc import Callable
from pathlib import Path

import pymupdf
import pytest
from PIL import Image

A4 = (595.28, 841.89)

PageDrawing = Callable[[pymupdf.Page], object]


@pytest.fixture
def make_pdf(tmp_path: Path) -> Callable[..., str]:
    """Write a PDF whose pages are drawn by the given callables (None draws nothing)."""

    def make(*pages: PageDrawing | None, name: str = "document.pdf", size: tuple[float, float] = A4) -> str:
        document = pymupdf.open()
        for draw in pages:
            page = document.new_page(width=size[0], height=size[1])
            if draw is not None:
                draw(page)
        path = tmp_path / name
        document.save(path)
        document.close()
        return str(path)

    return make


def picture_bytes(size: tuple[int, int] = (200, 100), image_format: str = "PNG", mode: str = "RGB", color: object = (0, 128, 255)) -> bytes:
    buffer = io.BytesIO()
    Image.new(mode, size, color).save(buffer, image_format)
    return buffer.getvalue()


@pytest.fixture
def picture() -> Callable[..., bytes]:
    return picture_bytes
