from __future__ import annotations

from typing import Any

import pytest

BASE_METADATA = {"source": "doc.pdf", "source_type": "pdf", "loaded_datetime": "2024-05-01 10:00:00"}


class LoaderOutput:
    """Builds element dicts shaped like the loaders' output."""

    @staticmethod
    def element(text: str, structure: str | None = "uncategorized", **metadata: Any) -> dict[str, Any]:
        """An element dict as a loader writes it; structure None leaves the key out."""
        made: dict[str, Any] = {"text": text, "metadata": {**BASE_METADATA, **metadata}}
        if structure is not None:
            made["structure"] = structure
        return made

    @staticmethod
    def pdf_line(
        text: str,
        page: int,
        bottom: int,
        top: int,
        *,
        family: str = "Arial",
        size: float = 11,
        height: int | None = 842,
        structure: str = "uncategorized",
    ) -> dict[str, Any]:
        """A text block as the PyMuPDF loader writes it."""
        metadata: dict[str, Any] = {
            "font_size": size,
            "font_family": family,
            "font_color": "#000000",
            "coordinates": [72, 520, bottom, top],
            "links": [],
            "layout_width": 595,
            "page_number": page,
        }
        if height is not None:
            metadata["layout_height"] = height
        return LoaderOutput.element(text, structure, **metadata)


@pytest.fixture
def make() -> type[LoaderOutput]:
    return LoaderOutput


@pytest.fixture
def warnings_of_normalize(caplog: pytest.LogCaptureFixture) -> pytest.LogCaptureFixture:
    caplog.set_level("WARNING", logger="kavo_ferrant.utils.exception_utils")
    return caplog
