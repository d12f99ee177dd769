from __future__ import annotations

from typing import Any

import pytest

from kavo_ferrant.loader.pdf import pymupdf_bounds


class _ThisProcess:
    """The PyMuPDF loaders' reader, run in the test's own process: what a test patches there takes effect."""

    def run(self, function: Any, arguments: tuple[Any, ...], limits: Any) -> Any:
        return function(*arguments)


@pytest.fixture
def readings_in_this_process(monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(pymupdf_bounds, "_readers", _ThisProcess())
