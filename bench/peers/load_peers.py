"""PyMuPDFLoader against the PDF readers users pick instead, at their defaults, on the same PDFs.

pymupdf4llm's `to_markdown` and pdfplumber's `extract_text` per page, on the four sample
regulations. Prints what each output holds and each peer's time over the loader's (above 1: the
loader is faster). For information: the loading targets are in bench/pdf_load.py.
Runs in the environment that `make bench` builds for the peers; each figure is the best of several.
"""

from __future__ import annotations

import sys
from pathlib import Path

BENCH = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(BENCH))

import pdfplumber  # noqa: E402
import pymupdf4llm  # noqa: E402
from _figures import best_of  # noqa: E402

from kavo_ferrant.loader.pdf import PyMuPDFLoader  # noqa: E402

SAMPLES = sorted((BENCH.parent / "tests" / "fixtures" / "regulations").glob("*.pdf"))
ROUNDS = 3


def plumber_text(path: Path) -> list[str]:
    with pdfplumber.open(path) as document:
        return [page.extract_text() for page in document.pages]


def main() -> int:
    loader = PyMuPDFLoader()
    print(f"{'document':<24}{'PyMuPDFLoader s':>16}{'pymupdf4llm s':>15}{'ratio':>7}{'pdfplumber s':>14}{'ratio':>7}")
    totals = [0.0, 0.0, 0.0]
    for path in SAMPLES:
        ours = best_of(lambda: loader.load(str(path)), ROUNDS)
        markdown = best_of(lambda: pymupdf4llm.to_markdown(str(path)), ROUNDS)
        plumber = best_of(lambda: plumber_text(path), ROUNDS)
        for index, value in enumerate((ours, markdown, plumber)):
            totals[index] += value
        print(f"{path.name:<24}{ours:>16.3f}{markdown:>15.3f}{markdown / ours:>7.1f}{plumber:>14.3f}{plumber / ours:>7.1f}")
    ours, markdown, plumber = totals
    print(f"{'all samples':<24}{ours:>16.3f}{markdown:>15.3f}{markdown / ours:>7.1f}{plumber:>14.3f}{plumber / ours:>7.1f}")

    sample = SAMPLES[0]
    elements = loader.load(str(sample))
    images = sum(element["structure"] == "image" for element in elements)
    print(f"what each gives for {sample.name}:")
    print(f"    PyMuPDFLoader: {len(elements)} elements ({images} pictures as PNG media), each with its font, "
          f"colour, coordinates, page and links")
    print(f"    pymupdf4llm:   one Markdown text of {len(pymupdf4llm.to_markdown(str(sample)))} characters, headings from "
          f"font sizes, no coordinates, pictures left out")
    print(f"    pdfplumber:    one text per page, {sum(len(text or '') for text in plumber_text(sample))} characters, "
          f"no fonts, coordinates or pictures")
    return 0


if __name__ == "__main__":
    sys.exit(main())
