"""The main road with the text-layer router's reading in the PyMuPDF warm reader.

On the ten UU laws, the router's decision followed by PyMuPDFLoader's load, against the same road with the
router's reading run in the host as it ran before (opening the file and reading each page's text there),
measured in the same run (target: within 10 % of it). Beside it, the router's reading alone, both ways.
"""

from __future__ import annotations

import sys
import time
from pathlib import Path

import pymupdf

from _figures import best_of, report

from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.xrn_router import PDFTextLayerLoaderRouter

BENCHMARK = "pymupdf_host_readings"
LAWS = sorted((Path(__file__).resolve().parents[1] / "tests" / "fixtures" / "regulations-uu").glob("*.pdf"))
RATIO_ROOM = 1.10
ROUNDS = 5


def ratio_in_host(router: PDFTextLayerLoaderRouter, path: str) -> float | None:
    """The router's reading as it ran in the host before."""
    with pymupdf.open(path) as document:
        if document.page_count == 0:
            return None
        return sum(1 for page in document if router._is_readable(page.get_text("text"))) / document.page_count


def main() -> None:
    router, loader = PDFTextLayerLoaderRouter(), PyMuPDFLoader()
    before = after = read_before = read_after = 0.0
    for law in LAWS:
        path = str(law)
        assert ratio_in_host(router, path) == router._get_text_page_ratio(path), path
        loader.load(path)
        read_before += best_of(lambda: ratio_in_host(router, path), ROUNDS)
        read_after += best_of(lambda: router._get_text_page_ratio(path), ROUNDS)
        before += best_of(lambda: (ratio_in_host(router, path), loader.load(path)), ROUNDS)
        after += best_of(lambda: (router.route(path), loader.load(path)), ROUNDS)
    ratio = after / before
    print(f"== {len(LAWS)} UU laws: router's reading in the host {read_before:.3f} s, in the warm reader "
          f"{read_after:.3f} s; router + PyMuPDFLoader, reading in the host {before:.3f} s, in the warm reader "
          f"{after:.3f} s, ratio {ratio:.3f} (target <= {RATIO_ROOM})")
    if not report(BENCHMARK, "UU laws router + PyMuPDFLoader, reading in the warm reader / in the host", ratio, "<=", RATIO_ROOM):
        sys.exit("missed a target")


if __name__ == "__main__":
    start = time.perf_counter()
    main()
    print(f"done in {time.perf_counter() - start:.0f} s")
