"""The README's quickstart runs as written, in a folder holding the files it names."""

from __future__ import annotations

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


def _quickstart_blocks() -> list[str]:
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme.split("\n## Quickstart\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.DOTALL)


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
    blocks = _quickstart_blocks()
    assert len(blocks) == 2
    _files_it_names(tmp_path)

    shown = []
    for block in blocks:
        run = subprocess.run([sys.executable, "-c", block], cwd=tmp_path, capture_output=True, text=True, timeout=600)
        assert run.returncode == 0, run.stderr
        shown.append(run.stdout)

    indexing, regulation = shown
    assert indexing.startswith("Laporan tahunan uncategorized report.pdf 1\n")
    for file_id in ("report", "letter", "page"):
        assert re.search(rf"^{file_id}: \d+ elements, \d+ chunks, indexed: {{'success': True", indexing, re.MULTILINE)
    count = int(re.search(r"^(\d+) chunks stored; the letter's first: ", indexing, re.MULTILINE).group(1))
    assert count >= 3
    assert regulation.startswith("PP 1/2021 Pasal 1 ")
