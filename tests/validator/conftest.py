from __future__ import annotations

import wave
from collections.abc import Callable
from pathlib import Path

import pymupdf
import pytest


@pytest.fixture
def make_pdf(tmp_path: Path) -> Callable[[int], Path]:
    def make(pages: int) -> Path:
        path = tmp_path / f"pages-{pages}.pdf"
        with pymupdf.open() as document:
            for number in range(pages):
                document.new_page().insert_text((72, 72), f"page {number + 1}")
            document.save(path)
        return path

    return make


@pytest.fixture
def make_wav(tmp_path: Path) -> Callable[[int, int], Path]:
    """A silent mono 16-bit WAV of `frames` frames at `rate` Hz."""

    def make(frames: int, rate: int) -> Path:
        path = tmp_path / f"tone-{frames}-{rate}.wav"
        with wave.open(str(path), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(rate)
            out.writeframes(b"\x00\x00" * frames)
        return path

    return make
