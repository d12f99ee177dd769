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


_READER_MODULES = """
import json, sys
from kavo_ferrant.loader.pdf import PDFPageLoader, PyMuPDFLoader, PyMuPDFSpanLoader, pymupdf_bounds
from kavo_ferrant.xrn_router.pdf_text_layer_loader_router import PDFTextLayerLoaderRouter
path = sys.argv[1]
media = [type(value).__name__ for element in PDFPageLoader().load(path) for medium in element["metadata"]["media"]
         for value in (medium["media_type"], medium["media_content_type"])]
for read in (PyMuPDFLoader().load, PyMuPDFSpanLoader().load, PDFTextLayerLoaderRouter().route):
    read(path)
limits = pymupdf_bounds.reading_limits(path, None)
modules = pymupdf_bounds._readers.run(eval, ("sorted(__import__('sys').modules)",), limits)
print(json.dumps([modules, sorted(set(media))]))
"""


def test_the_reader_imports_no_records_and_its_media_words_arrive_as_the_enums():
    # The records, pdfminer and the array library cost a fresh host's first reading a third of a second (this
    # law's reading redraws a picture placed askew).
    done = subprocess.run(
        [sys.executable, "-c", _READER_MODULES, str(LAWS[0].parent / "uu-16-1965.pdf")], capture_output=True, text=True, timeout=300, check=False
    )
    assert done.returncode == 0, done.stderr[-2000:]
    modules, media = json.loads(done.stdout.splitlines()[-1])
    records = ("kavo_ferrant.model.element", "kavo_ferrant.model.element_metadata")
    heavy = [name for name in modules
             if name.split(".")[0] in ("pydantic", "pdfminer", "numpy") or name.startswith("kavo_core.schema") or name in records]
    assert heavy == []
    assert "pymupdf" in modules
    assert media == ["MediaContentType", "MediaType"]


_TIGHT = """
import json, sys
from kavo_ferrant.loader.pdf import PyMuPDFLoader, pymupdf_bounds
loader, seen = PyMuPDFLoader(max_reading_memory_bytes=120 * 1024**2), set()
for _ in range(3):
    loader.load(sys.argv[1])
    seen.update(pymupdf_bounds._readers.pids())
print(json.dumps(sorted(seen)))
"""


def test_what_a_readings_modules_take_does_not_pass_a_reader_over_for_a_tight_bound():
    # The modules the reading's function brings (the imaging library's, ...) take about 50 MB of address
    # space, past a quarter of a 120 MiB bound: counted as the reader's growth, every load would start a reader.
    done = subprocess.run(
        [sys.executable, "-c", _TIGHT, str(LAWS[0].parent / "uu-16-1965.pdf")],
        capture_output=True, text=True, timeout=300, check=False,
    )
    assert done.returncode == 0, done.stderr[-2000:]
    assert len(json.loads(done.stdout.splitlines()[-1])) == 1
