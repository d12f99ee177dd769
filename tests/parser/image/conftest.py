from __future__ import annotations

import os
import stat
import subprocess
from pathlib import Path

import pytest

DRAWING = (
    '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">'
    '<rect width="40" height="30" fill="#c00"/><circle cx="20" cy="15" r="8" fill="#00f"/></svg>'
)


@pytest.fixture(scope="session")
def metafiles(tmp_path_factory: pytest.TempPathFactory) -> dict[str, bytes]:
    """An EMF and a WMF of one drawing, exported by the real Inkscape."""
    folder = tmp_path_factory.mktemp("metafiles")
    (folder / "drawing.svg").write_text(DRAWING)
    environment = {**os.environ, "HOME": str(folder), "XDG_CONFIG_HOME": str(folder), "XDG_CACHE_HOME": str(folder)}
    made = {}
    for kind in ("emf", "wmf"):
        target = folder / f"drawing.{kind}"
        subprocess.run(
            ["inkscape", str(folder / "drawing.svg"), f"--export-type={kind}", "--export-filename", str(target)],
            check=True,
            capture_output=True,
            env=environment,
            timeout=60,
        )
        made[kind] = target.read_bytes()
    return made


@pytest.fixture
def fake_inkscape(tmp_path: Path, monkeypatch: pytest.MonkeyPatch):
    """Put an `inkscape` script first on PATH; it records its arguments and does what it is told."""

    def install(body: str) -> Path:
        folder = tmp_path / "fake-bin"
        folder.mkdir(exist_ok=True)
        script = folder / "inkscape"
        record = tmp_path / "inkscape-calls"
        script.write_text(f'#!/bin/sh\necho "$@" >> "{record}"\nenv >> "{record}.env"\n{body}\n')
        script.chmod(script.stat().st_mode | stat.S_IXUSR)
        monkeypatch.setenv("PATH", f"{folder}{os.pathsep}{os.environ['PATH']}")
        return record

    return install
