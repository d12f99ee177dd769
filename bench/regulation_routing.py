"""Regulation routing: (1) the corruption checks in the engine against a plain re + difflib
transcription of the same scans, on the tagged sample regulations and a generated 1,500-page
omnibus-style document; (2) the route assessment's own work against loading and tagging the
same file, which it must do anyway. Both are measured in one run.

On the routing path the tagger hands the checks the layout of the article headings it chose, so
(1) gives both sides that layout: the tagger's for the samples, one chosen beforehand for the
omnibus. The growth is measured on that path and on the checks alone, which then choose, and on
elements and a title holding long runs of blanks and dots after heading words."""

from __future__ import annotations

import random
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "xrn_router"))

import corruption_reference as reference  # noqa: E402
from _figures import report  # noqa: E402

from kavo_ferrant.xrn_router.id_regulation.id_regulation_corruption_checker import _ENGINE, find_corruption  # noqa: E402
from kavo_ferrant.xrn_router.id_regulation.id_regulation_route_assessor import IDRegulationRouteAssessor  # noqa: E402

SAMPLES = ("pp-1-2021", "uu-10-2020", "uu-8-2019", "perpres-161-2024")
PAGES = 1500
SPEED_TARGET = 5.0
EXTRA_WORK_TARGET = 0.1
GROWTH_TARGET = 15.0
RUN = 100_000
WORDS = "setiap orang wajib memenuhi ketentuan sebagaimana dimaksud dalam pasal ayat huruf peraturan".split()


def best_of(runs: int, call) -> float:
    best = float("inf")
    for _ in range(runs):
        started = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - started)
    return best


def omnibus(pages: int) -> list[dict]:
    rng = random.Random(7)
    elements, chapter, article = [], 0, 0

    def add(text: str, structure: str, page: int, **extra) -> None:
        metadata = {"source": "omnibus.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
        metadata.update(page_number=page, regulation_structure=structure, **extra)
        elements.append({"text": text, "structure": "uncategorized", "metadata": metadata})

    for page in range(1, pages + 1):
        if page % 40 == 1:
            chapter += 1
            add(f"BAB {chapter}", "chapter_header", page, regulation_chapter_number=str(chapter))
        for _ in range(3):
            article += 1
            add(f"Pasal {article}" if rng.random() > 0.01 else f"Pasal {article}l", "article_header", page)
            for _ in range(4):
                text = " ".join(rng.choice(WORDS) for _ in range(rng.randint(12, 40)))
                add(text.upper() if rng.random() < 0.05 else text, "body", page)
        add("PENJEI,ASAN" if page % 500 == 0 else "- %d -" % page, "body", page)
    return elements


def long_runs(length: int) -> tuple[list[dict], str, str]:
    """Elements and a title whose runs of blanks and dots follow heading words (the glued chapter "BABV",
    a chapter number, a misread article heading), a text of misread headings line after line, and a slash
    number whose codes repeat their dots."""
    texts = ["BABV" + " " * length + "ketentuan", "BAB I" + "." * length + "x", "BAB" + " " * length + "IV x",
             "PasaJ" + " \t" * (length // 2) + "2 x", "Pasal" + " " * length + "5 x", "PasaJ 9\n" * (length // 8)]
    elements = [{"text": "Pasal 1", "metadata": {"regulation_structure": "article_header"}}]
    elements += [{"text": text, "metadata": {"regulation_structure": "body"}} for text in texts]
    elements.append({"text": "Pasal 3", "metadata": {"regulation_structure": "article_header"}})
    title = "NOMOR 41/PER/" + "M.KOMINFO." * (length // 10)
    return elements, title, " " * length


def compare_checker(label: str, elements: list[dict], title: str | None, about: str | None, layout: tuple) -> float:
    # A few milliseconds a run: more runs keep a busy machine's pauses out of the best.
    engine = best_of(20, lambda: find_corruption(elements, title, about, layout))
    plain = best_of(5, lambda: reference.find_corruption(elements, title, about, layout))
    ratio = plain / engine
    print(f"  {label:<20} {len(elements):>6} elements  engine {engine * 1e3:8.2f} ms  plain {plain * 1e3:8.2f} ms  x{ratio:5.1f}")
    return ratio


def main() -> int:
    assessor = IDRegulationRouteAssessor()
    tagged, layouts, load_and_tag = {}, {}, {}
    for name in SAMPLES:
        source = str(ROOT / "tests" / "fixtures" / "regulations" / f"{name}.pdf")
        started = time.perf_counter()
        loaded = assessor._pipeline_loader.load(source)
        tagged[name], layouts[name] = assessor._parser.parse_with_heading_layout(loaded)
        load_and_tag[name] = time.perf_counter() - started

    print(f"(1) corruption checks, engine against the plain transcription (target at least x{SPEED_TARGET:.0f})")
    ratios = []
    for name, elements in tagged.items():
        metadata = elements[0]["metadata"]
        title, about = metadata.get("regulation_title"), metadata.get("regulation_about")
        ratios.append(compare_checker(name, elements, title, about, layouts[name]))
    document = omnibus(PAGES)
    ratios.append(
        compare_checker(f"omnibus {PAGES} pages", document, "UNDANG-UNDANG 2O20", "CIPTA KERJA", _ENGINE.heading_layout(document))
    )

    small, large = omnibus(PAGES // 10), omnibus(PAGES)
    small_layout, large_layout = _ENGINE.heading_layout(small), _ENGINE.heading_layout(large)
    growth = best_of(3, lambda: find_corruption(large, None, None, large_layout)) / best_of(
        5, lambda: find_corruption(small, None, None, small_layout)
    )
    choosing = best_of(3, lambda: find_corruption(large, None, None)) / best_of(5, lambda: find_corruption(small, None, None))
    print(f"    checks on {len(large)} elements against {len(small)}: growth x{growth:.1f} given the layout,"
          f" x{choosing:.1f} choosing it (target under x{GROWTH_TARGET:.0f})")

    short_runs, many_runs = long_runs(RUN), long_runs(10 * RUN)
    runs = best_of(3, lambda: find_corruption(*many_runs)) / best_of(5, lambda: find_corruption(*short_runs))
    print(f"    checks on runs of {10 * RUN:,} blanks and dots against {RUN:,}: growth x{runs:.1f}"
          f" (target under x{GROWTH_TARGET:.0f})")

    print(f"(2) the assessment's own work against loading and tagging (target under {EXTRA_WORK_TARGET})")
    shares = []
    for name, elements in tagged.items():
        resolved = [{**e, "metadata": {**e["metadata"], "regulation_legislation_type": "PP"}} for e in elements]
        evaluate = best_of(5, lambda: assessor._evaluate(resolved, layouts[name]))
        share = evaluate / load_and_tag[name]
        shares.append(share)
        print(f"  {name:<20} load+tag {load_and_tag[name] * 1e3:8.1f} ms  gates {evaluate * 1e3:7.2f} ms  share {share:.4f}")

    speed_met = report("regulation_routing", "lowest corruption-check speed-up over re + difflib", min(ratios), ">=",
                       SPEED_TARGET)
    share_met = report("regulation_routing", "highest assessment share of load and tag", max(shares), "<",
                       EXTRA_WORK_TARGET)
    growth_met = report("regulation_routing", "corruption-check time growth for 10x elements", round(growth, 2), "<",
                        GROWTH_TARGET)
    choosing_met = report("regulation_routing", "corruption-check time growth for 10x elements, choosing the headings",
                          round(choosing, 2), "<", GROWTH_TARGET)
    runs_met = report("regulation_routing", "corruption-check time growth for 10x runs of blanks and dots",
                      round(runs, 2), "<", GROWTH_TARGET)
    ok = speed_met and share_met and growth_met and choosing_met and runs_met
    print(f"lowest speed-up x{min(ratios):.1f}, highest share {max(shares):.4f}: {'met' if ok else 'MISSED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
