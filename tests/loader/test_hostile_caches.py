"""Caches that were tampered with, damaged, unwritable or that fail during a run."""

from __future__ import annotations

import json
import logging
import os
import sqlite3
import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path
from typing import Any

import pytest
from kavo_datastore.cache.hybrid_cache.hybrid_cache import DATABASE_FILE_NAME, SQLiteHybridCache
from kavo_datastore.cache.hybrid_cache.utils import generate_cache_key

from kavo_ferrant.loader import BaseLoader, PipelineLoader


class CountingLoader(BaseLoader):
    runs = 0

    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
        type(self).runs += 1
        return [*loaded_elements, {"text": Path(source).read_text(), "structure": "paragraph", "metadata": {}}]


def sources(folder: Path, count: int) -> list[str]:
    paths = []
    for index in range(count):
        path = folder / f"source-{index}.txt"
        path.write_text(f"document {index}")
        paths.append(str(path))
    return paths


def cached_pipeline(folder: Path) -> PipelineLoader:
    chain = PipelineLoader(cache_data_store=SQLiteHybridCache(folder))
    chain.add_loader(CountingLoader())
    return chain


@pytest.mark.parametrize(
    "tampered",
    [
        pytest.param("garbage", id="string"),
        pytest.param(42, id="number"),
        pytest.param({"a": 1}, id="dict"),
        pytest.param(["a", "b"], id="list-of-strings"),
        pytest.param([{"text": "x"}, 3], id="list-with-a-number"),
    ],
)
def test_a_tampered_row_is_a_miss_logged_at_info(tmp_path: Path, tampered: Any, caplog) -> None:
    [source] = sources(tmp_path, 1)
    chain = cached_pipeline(tmp_path / "cache")
    key = generate_cache_key(source, chain._get_pipeline_loader_cache_key_prefix())
    with sqlite3.connect(tmp_path / "cache" / DATABASE_FILE_NAME) as connection:
        connection.execute("INSERT INTO cache_entries VALUES (?, ?, NULL)", (key, json.dumps(tampered)))
    with caplog.at_level(logging.INFO, logger="PipelineLoader"):
        result = chain.load(source)
    assert result == [{"text": "document 0", "structure": "paragraph", "metadata": {}}]
    [ignored] = [r for r in caplog.records if "not a list of element dicts" in r.getMessage()]
    assert ignored.levelno == logging.INFO and source in ignored.getMessage()
    assert not [r for r in caplog.records if r.levelno >= logging.WARNING]
    # the fresh result replaced the tampered row
    assert cached_pipeline(tmp_path / "cache").load(source) == result


def _damage_pages(path: Path) -> None:
    data = bytearray(path.read_bytes())
    data[100:] = os.urandom(len(data) - 100)  # header intact, every page scrambled
    path.write_bytes(bytes(data))


def _fill_then_damage(folder: Path) -> None:
    [source] = sources(folder.parent, 1)
    cached_pipeline(folder).load(source)
    _damage_pages(folder / DATABASE_FILE_NAME)


@pytest.mark.parametrize(
    "damage",
    [
        pytest.param(lambda folder: (folder / DATABASE_FILE_NAME).write_bytes(os.urandom(4096)), id="random-bytes"),
        pytest.param(lambda folder: (folder / DATABASE_FILE_NAME).write_bytes(b""), id="empty-file"),
        pytest.param(_fill_then_damage, id="malformed-pages"),
    ],
)
def test_a_corrupt_cache_file_is_kept_aside_and_an_empty_cache_starts(tmp_path: Path, damage, caplog) -> None:
    folder = tmp_path / "cache"
    folder.mkdir()
    damage(folder)
    damaged = (folder / DATABASE_FILE_NAME).read_bytes()
    with caplog.at_level(logging.WARNING):
        chain = cached_pipeline(folder)
    if damaged:
        [kept] = [path for path in folder.iterdir() if path.name.startswith(DATABASE_FILE_NAME + ".corrupt-")]
        assert kept.read_bytes() == damaged
        [warning] = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
        assert str(folder / DATABASE_FILE_NAME) in warning and str(kept) in warning
    [source] = sources(tmp_path, 1)
    runs = CountingLoader.runs
    assert chain.load(source) == cached_pipeline(folder).load(source)
    assert CountingLoader.runs == runs + 1  # stored by the first load, served to the second


UNWRITABLE = textwrap.dedent(
    """
    import os, sys
    from kavo_datastore.cache.hybrid_cache.hybrid_cache import SQLiteHybridCache
    if os.geteuid() == 0:
        os.setgid(65534)
        os.setuid(65534)
    try:
        SQLiteHybridCache(sys.argv[1])
    except PermissionError as error:
        print(error)
    else:
        print("no error")
    """
)


@pytest.mark.parametrize("child", ["", "cache"], ids=["existing-folder", "missing-folder"])
def test_an_unwritable_folder_is_an_error_naming_it_and_the_permission(child: str) -> None:
    # Root writes anywhere, so a child process run as root drops to an unprivileged user first.
    parent = Path(tempfile.mkdtemp(prefix="readonly-cache-"))
    try:
        parent.chmod(0o555)
        folder = parent / child if child else parent
        done = subprocess.run([sys.executable, "-c", UNWRITABLE, str(folder)], capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stderr
        assert str(folder) in done.stdout and "write permission is missing" in done.stdout
        assert list(parent.iterdir()) == []
    finally:
        parent.chmod(0o755)
        parent.rmdir()


def test_a_cache_failing_during_a_run_loads_uncached_with_one_warning(tmp_path: Path, caplog) -> None:
    folder = tmp_path / "cache"
    first, *others = sources(tmp_path, 4)
    chain = cached_pipeline(folder)
    chain.load(first)
    (folder / DATABASE_FILE_NAME).write_bytes(os.urandom(8192))
    runs = CountingLoader.runs
    with caplog.at_level(logging.INFO, logger="PipelineLoader"):
        results = [chain.load(source) for source in [first, *others]]
    assert [result[0]["text"] for result in results] == [f"document {i}" for i in range(4)]
    assert CountingLoader.runs == runs + 4
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert len(warnings) == 1 and "SQLiteHybridCache is failing" in warnings[0]
    assert sum(r.getMessage().startswith("Failed to") for r in caplog.records) == 8
