"""Helpers of the decoding tests: a file of given bytes, and the warnings a load logged."""

from __future__ import annotations

import logging
from pathlib import Path

import pytest


def written(tmp_path: Path, name: str, data: bytes) -> str:
    source = tmp_path / name
    source.write_bytes(data)
    return str(source)


def warnings_of(caplog: pytest.LogCaptureFixture) -> list[str]:
    return [record.getMessage() for record in caplog.records if record.levelno >= logging.WARNING]
