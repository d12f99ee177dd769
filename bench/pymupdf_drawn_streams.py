"""What the PyMuPDF loaders' count of the streams each page draws costs, and how it grows.

The count finds every stream a page runs as content (its own, and the forms, tiling patterns' cells, soft
masks' groups and Type 3 glyphs of its resources, own or inherited, and of its annotations' appearances, at
any depth), each once per document, and decodes each to count its size. Prints:
- the count over the ten UU laws against opening them and calling page.get_text("dict") on every page, the
  floor of any reading (its share of the floor);
- growth on 10 times the input (the count alone, over a document opened once): pages under a chain of page tree nodes whose top holds one resource dictionary
  of many fonts and forms (each page inherits it: it is walked once, and each node once), and a chain of forms
  nested one in the next (walked with a stack, not by recursion).
"""

from __future__ import annotations

import sys
import tempfile
import time
from pathlib import Path

import pymupdf

from _figures import best_of, growth, report

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
from pdf_shapes import write_nested_forms, write_raw_pdf  # noqa: E402 - the shapes the tests load

from kavo_ferrant.loader.pdf.pymupdf_bounds import StreamBudget  # noqa: E402

BENCHMARK = "pymupdf_drawn_streams"
LAWS = sorted((Path(__file__).resolve().parents[1] / "tests" / "fixtures" / "regulations-uu").glob("*.pdf"))
ROUNDS = 5
# The count's share of the floor of a reading of the laws (it decodes every content stream once: about 5 %).
SHARE_TARGET = 0.10


def stream_count(path: Path) -> None:
    with pymupdf.open(path, filetype="pdf") as document:
        count_in(str(path), list(document))


def count_in(source: str, pages: list[pymupdf.Page]) -> None:
    budget = StreamBudget(source, "bench", 64 * 1024**2, 1024**3)
    for page in pages:
        budget.check_page(page)


def counted_in_opened(path: Path):
    """The count alone over the file's pages, opened and loaded once: MuPDF's opening is its own cost."""
    document = pymupdf.open(path, filetype="pdf")
    pages = list(document)
    return lambda: count_in(str(path), pages)


def text_dictionaries(path: Path) -> None:
    with pymupdf.open(path, filetype="pdf") as document:
        for page in document:
            page.get_text("dict")


def compare_laws() -> bool:
    floor = counted = 0.0
    for path in LAWS:
        floor += best_of(lambda: text_dictionaries(path), ROUNDS)
        counted += best_of(lambda: stream_count(path), ROUNDS)
    share = counted / floor
    print(f"== {len(LAWS)} UU laws: text dictionaries {floor:.3f} s, the stream count {counted * 1e3:.1f} ms, "
          f"{share:.1%} of the floor (target < {SHARE_TARGET:.0%})")
    return report(BENCHMARK, "UU laws stream count / text dictionaries", share, "<", SHARE_TARGET)


def pages_inheriting_resources(count: int):
    """`count` pages under a chain of `count // 10` nodes, the top one holding `count` fonts and a form."""
    path = Path(tempfile.mkdtemp()) / f"inherited-{count}.pdf"
    nodes = [2, *range(10, 10 + count // 10 - 1)]
    first_page = 10 + count // 10
    first_font = first_page + count
    helvetica = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    form, content = b"q 0 0 1 rg 0 0 10 10 re f Q", b"q /B Do Q"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        4: b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length %d >>\nstream\n%s\nendstream" % (len(form), form),
        5: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    }
    fonts = b" ".join(b"/F%d %d 0 R" % (number, first_font + number) for number in range(count))
    for level, node in enumerate(nodes):
        below = nodes[level + 1:level + 2] or range(first_page, first_page + count)
        kids = b" ".join(b"%d 0 R" % kid for kid in below)
        above = b" /Resources << /Font << %s >> /XObject << /B 4 0 R >> >>" % fonts if level == 0 else b" /Parent %d 0 R" % nodes[level - 1]
        objects[node] = b"<< /Type /Pages /Kids [%s] /Count %d%s >>" % (kids, count, above)
    for page in range(count):
        objects[first_page + page] = b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 300] /Contents 5 0 R >>" % nodes[-1]
        objects[first_font + page] = helvetica
    write_raw_pdf(path, objects)
    return counted_in_opened(path)


def nested_forms(count: int):
    return counted_in_opened(write_nested_forms(Path(tempfile.mkdtemp()) / f"nested-{count}.pdf", count))


def main() -> None:
    met = compare_laws()
    met &= growth(BENCHMARK, "stream count over pages inheriting one dictionary of resources", pages_inheriting_resources, 200)
    met &= growth(BENCHMARK, "stream count over forms nested one in the next", nested_forms, 1000)
    if not met:
        sys.exit("missed a target")


if __name__ == "__main__":
    start = time.perf_counter()
    main()
    print(f"done in {time.perf_counter() - start:.0f} s")
