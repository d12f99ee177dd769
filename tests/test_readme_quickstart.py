"""The README's Python blocks run as written, in a folder holding the files they name, and type-check."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pymupdf

ROOT = Path(__file__).resolve().parents[1]
FIXTURES = ROOT / "tests" / "fixtures"
PAGE = """<html><head><title>Catatan rapat</title></head><body><h1>Catatan rapat</h1>
<p>Lihat <a href="https://example.org/agenda">agenda</a>.</p>
<table><tr><th>butir</th><th>pemilik</th></tr><tr><td>anggaran</td><td>Sari</td></tr></table></body></html>"""


def _blocks(section: str | None = None) -> list[str]:
    """The Python blocks of the README, or of one of its sections."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    if section is not None:
        readme = readme.split(f"\n## {section}\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", readme, re.DOTALL)


def _run(block: str, folder: Path) -> str:
    # No network: a block that reaches for a model or a service fails here as it would offline.
    environment = {**os.environ, "HF_HUB_OFFLINE": "1", "https_proxy": "http://127.0.0.1:9", "http_proxy": "http://127.0.0.1:9"}
    run = subprocess.run(
        [sys.executable, "-c", block], cwd=folder, capture_output=True, text=True, timeout=600, env=environment
    )
    assert run.returncode == 0, run.stderr
    return run.stdout


def _files_it_names(folder: Path) -> None:
    document = pymupdf.open()
    page = document.new_page()
    page.insert_text((72, 72), "Laporan tahunan", fontsize=20)
    page.insert_text((72, 120), "Pendapatan tumbuh setiap triwulan.", fontsize=11)
    document.save(folder / "report.pdf")
    shutil.copy(FIXTURES / "office" / "libreoffice.docx", folder / "letter.docx")
    (folder / "page.html").write_text(PAGE, encoding="utf-8")
    shutil.copy(FIXTURES / "regulations" / "pp-1-2021.pdf", folder / "regulation.pdf")


def test_the_quickstart_runs_as_written(tmp_path: Path) -> None:
    blocks = _blocks("Quickstart")
    assert len(blocks) == 3
    _files_it_names(tmp_path)

    indexing, query, regulation = [_run(block, tmp_path) for block in blocks]

    assert indexing.startswith("Laporan tahunan uncategorized report.pdf 1\n")
    for file_id in ("report", "letter", "page"):
        assert re.search(rf"^{file_id}: \d+ elements, \d+ chunks, indexed: {{'success': True", indexing, re.MULTILINE)
    count = int(re.search(r"^(\d+) chunks stored; the letter's first: ", indexing, re.MULTILINE).group(1))
    assert count >= 3
    hits = query.splitlines()
    assert len(hits) == 2 and hits[0].startswith("report ") and "Pendapatan tumbuh setiap triwulan" in hits[0]
    assert regulation.startswith("PP 1/2021 Pasal 1 ")


def test_the_errors_example_catches_a_file_that_cannot_be_read(tmp_path: Path) -> None:
    (block,) = _blocks("Errors")
    assert _run(block, tmp_path).startswith("UnreadablePDFError - The file ")


def _mypy(folder: Path, *files: Path) -> subprocess.CompletedProcess[str]:
    # The package is installed as an import hook that mypy does not follow: it reads the sources. Their own
    # faults are not what this checks (--follow-imports=silent); the calls the files make on them are.
    environment = {**os.environ, "MYPYPATH": os.pathsep.join([str(ROOT / "src"), str(ROOT / "family" / "src")])}
    command = [sys.executable, "-m", "mypy", "--follow-imports=silent", "--no-error-summary", "--show-error-codes"]
    return subprocess.run(
        [*command, "--cache-dir", str(ROOT / ".mypy_cache"), *map(str, files)],
        cwd=folder, capture_output=True, text=True, timeout=900, env=environment,
    )


WRONG_TYPES = """from pathlib import Path

from kavo_ferrant.chunker.structured_element.structured_element_chunker import StructuredElementChunker
from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.xrn_router import LoaderRouter

elements = PyMuPDFLoader().load(42)
count: int = StructuredElementChunker().chunk(elements, file_id="x")
StructuredElementChunker().chunk("just a string", file_id="x")
LoaderRouter().route(Path("a.pdf").stat())
"""


def test_mypy_accepts_the_readme_and_rejects_wrong_types(tmp_path: Path) -> None:
    files = []
    for number, block in enumerate(_blocks()):
        files.append(tmp_path / f"readme_block_{number}.py")
        files[-1].write_text(block, encoding="utf-8")
    (tmp_path / "wrong_types.py").write_text(WRONG_TYPES, encoding="utf-8")

    checked = _mypy(tmp_path, *files, tmp_path / "wrong_types.py")

    faults = checked.stdout.splitlines()
    assert [fault for fault in faults if not fault.startswith("wrong_types.py")] == [], checked.stdout + checked.stderr
    assert [re.sub(r"^wrong_types\.py:(\d+): error: .*\[([\w-]+)\]$", r"\1 \2", fault) for fault in faults] == [
        "7 arg-type", "8 assignment", "9 arg-type", "10 arg-type",
    ], checked.stdout
