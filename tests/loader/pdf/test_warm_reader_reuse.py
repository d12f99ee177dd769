"""Laws loaded one after another are read by one warm reader: what the first reading imports and what MuPDF
keeps do not make the reader look too large for the readings after."""

from __future__ import annotations

import json
import subprocess
import sys
from pathlib import Path

LAWS = sorted((Path(__file__).resolve().parents[2] / "fixtures" / "regulations-uu").glob("*.pdf"))

_PROGRAM = """
import json, sys
from kavo_ferrant.loader.pdf import PDFPageLoader, PyMuPDFLoader, PyMuPDFSpanLoader, pymupdf_bounds
seen, counts = set(), []
for number, path in enumerate(sys.argv[1:]):
    loader = (PyMuPDFLoader, PyMuPDFSpanLoader, PDFPageLoader)[number % 3]()
    counts.append(len(loader.load(path)))
    seen.update(pymupdf_bounds._readers.pids())
print(json.dumps([sorted(seen), counts]))
"""


def test_laws_read_one_after_another_share_one_reader():
    assert len(LAWS) >= 10
    done = subprocess.run(
        [sys.executable, "-c", _PROGRAM, *map(str, LAWS)], capture_output=True, text=True, timeout=300, check=False
    )
    assert done.returncode == 0, done.stderr[-2000:]
    readers, counts = json.loads(done.stdout.splitlines()[-1])
    assert all(counts), counts
    assert len(readers) == 1, f"{len(readers)} readers for {len(LAWS)} laws read one after another"
