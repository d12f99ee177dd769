"""Routing a scan without a text layer: the regulation router and the text-layer router read the text
alone, so their time follows the pages, not the pictures on them.

A scan of 40 pages, each page one picture of a printed page and nothing else, is routed by both
routers; the same scan of 400 pages gives the growth. The floor measured in the same run is
PyMuPDF's own plain-text reading of the file."""

from __future__ import annotations

import sys
import tempfile
from pathlib import Path

import fitz

sys.path.insert(0, str(Path(__file__).resolve().parent))

from _figures import best_of, report  # noqa: E402

from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter  # noqa: E402
from kavo_ferrant.xrn_router.pdf_text_layer_loader_router import PDFTextLayerLoaderRouter  # noqa: E402

PAGES = 40
TIME_TARGET = 2.0
GROWTH_TARGET = 15.0
# A page printed at 150 DPI: the size of the pictures that made the routers slow.
DPI = 150
LINE = "Pasal {page} Setiap orang wajib memenuhi ketentuan sebagaimana dimaksud dalam ayat (1) huruf a."


def scan(path: Path, pages: int) -> str:
    """Every page a JPEG picture of its own printed text, no text layer."""
    document = fitz.open()
    for number in range(1, pages + 1):
        printed = fitz.open()
        printed_page = printed.new_page()
        for row in range(40):
            printed_page.insert_text((60, 60 + row * 18), LINE.format(page=number * 100 + row), fontsize=9)
        picture = printed_page.get_pixmap(dpi=DPI, colorspace=fitz.csGRAY)
        document.new_page().insert_image(fitz.Rect(0, 0, 595, 842), stream=picture.tobytes("jpeg"))
    document.save(str(path))
    return str(path)


def plain_text(path: str) -> None:
    with fitz.open(path) as document:
        for page in document:
            page.get_text("text")


def main() -> int:
    regulation_router, text_layer_router = IDRegulationLoaderRouter(), PDFTextLayerLoaderRouter()
    with tempfile.TemporaryDirectory() as folder:
        small, large = scan(Path(folder) / "small.pdf", PAGES), scan(Path(folder) / "large.pdf", 10 * PAGES)
        assert regulation_router.route(small)["route_decision"]["reasons"] == ["no_structural_signal"]
        print(f"a scan of {PAGES} pages without a text layer, and of {10 * PAGES} (target under {TIME_TARGET:g} s, "
              f"growth under x{GROWTH_TARGET:g})")
        figures = {}
        for name, router in (("regulation router", regulation_router), ("text-layer router", text_layer_router)):
            small_time = best_of(lambda: router.route(small), 3)
            large_time = best_of(lambda: router.route(large), 2)
            figures[name] = (small_time, large_time / small_time)
            print(f"  {name:<18} {PAGES} pages {small_time:7.3f} s   {10 * PAGES} pages {large_time:7.3f} s"
                  f"   growth x{large_time / small_time:5.1f}")
        floor = best_of(lambda: plain_text(small), 3)
        print(f"  PyMuPDF plain text {PAGES} pages {floor:7.3f} s")
    met = [
        report("regulation_scan_routing", f"regulation router on a {PAGES}-page scan without text, s",
               round(figures["regulation router"][0], 3), "<", TIME_TARGET),
        report("regulation_scan_routing", "regulation router time growth for 10x scan pages",
               round(figures["regulation router"][1], 2), "<", GROWTH_TARGET),
        report("regulation_scan_routing", f"text-layer router on a {PAGES}-page scan without text, s",
               round(figures["text-layer router"][0], 3), "<", TIME_TARGET),
        report("regulation_scan_routing", "text-layer router time growth for 10x scan pages",
               round(figures["text-layer router"][1], 2), "<", GROWTH_TARGET),
    ]  # fmt: skip
    print("met" if all(met) else "MISSED")
    return 0 if all(met) else 1


if __name__ == "__main__":
    sys.exit(main())
