"""PDFParser against PyMuPDFLoader: parsing should take under a fifth of loading.

The floor is the load time of the same document, measured in the same run;
each figure is the best of a few rounds so a busy machine does not decide it.
"""

from __future__ import annotations

import sys
import tempfile
import time
from collections.abc import Callable
from pathlib import Path

import fitz
from _figures import report

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.document import PDFParser

TARGET_RATIO = 0.2
ROUNDS = 3
REGULATIONS = Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "regulations"
GENERATED_PAGES = 500
BODY_LINES = 30


def best_time(run: Callable[[], object]) -> tuple[float, object]:
    best, result = float("inf"), None
    for _ in range(ROUNDS):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def generate_document(path: Path) -> None:
    """A gazette-like document: running header, heading, body lines, footnote, page number."""
    document = fitz.open()
    for number in range(1, GENERATED_PAGES + 1):
        page = document.new_page(width=595, height=935)
        page.insert_text((72, 40), f"2021, No.1 -{number}-", fontsize=12, fontname="helv")
        page.insert_text((72, 100), f"Pasal {number}", fontsize=14, fontname="hebo")
        for line in range(BODY_LINES):
            text = f"({line + 1}) Ketentuan mengenai tata cara pembayaran diatur dalam peraturan ini."
            page.insert_text((72, 130 + 22 * line), text, fontsize=12, fontname="helv")
        page.insert_text((72, 840), "1) Catatan kaki penjelasan.", fontsize=8, fontname="helv")
        page.insert_text((380, 900), "www.peraturan.go.id", fontsize=16, fontname="helv")
    document.save(path)


def measure(path: Path) -> float:
    loader, parser = PyMuPDFLoader(), PDFParser()
    load_time, elements = best_time(lambda: loader.load(str(path)))
    parse_time, _ = best_time(lambda: parser.parse(elements))
    # the dict-to-record round trip every parser makes, for scale
    conversion_time, _ = best_time(lambda: Element.to_list_dict(Element.from_list_dict(elements)))
    ratio = parse_time / load_time
    report("pdf_parse", f"{path.stem} parse / load", ratio, "<", TARGET_RATIO)
    print(
        f"{path.name:<24} {len(elements):>6} elements  load {load_time * 1000:8.1f} ms  "
        f"parse {parse_time * 1000:7.1f} ms (element conversion {conversion_time * 1000:6.1f} ms)  "
        f"ratio {ratio:.3f} (target < {TARGET_RATIO})"
    )
    return ratio


def main() -> int:
    ratios = [measure(path) for path in sorted(REGULATIONS.glob("*.pdf"))]
    with tempfile.TemporaryDirectory() as folder:
        generated = Path(folder) / f"generated-{GENERATED_PAGES}-pages.pdf"
        generate_document(generated)
        ratios.append(measure(generated))
    missed = [ratio for ratio in ratios if ratio >= TARGET_RATIO]
    print("target met" if not missed else f"target missed on {len(missed)} of {len(ratios)} documents")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
