"""Regulation pre-processing against the time PyMuPDFLoader takes to load the same document.

For each sample regulation and for a generated 1,500-page omnibus-style law, prints the time
of all pre-processing passes (the two pre-splitters, the running-furniture marking, the content
texts, one content walk and both list-run searches) as a ratio of the load time measured in
the same run (target: under a tenth of it). It also prints, for information, the time of one
tagger-style sweep that asks every content element the annex, article, tail and directive
questions with a look-ahead view.
"""

from __future__ import annotations

import sys
import tempfile
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pymupdf

from _figures import report

from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation import parser_utils as utils

SAMPLES = sorted((Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "regulations").glob("*.pdf"))
TARGET = 0.1
REPEATS = 3
PREPROCESS_REPEATS = 7
OMNIBUS_PAGES = 1500
ARTICLES_PER_PAGE = 6
PAGE_HEIGHT = 1100
ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"]


def best_of(operation: Callable[[], object], repeats: int = REPEATS) -> tuple[float, object]:
    """The shortest of several runs, and the last result."""
    timings, result = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        result = operation()
        timings.append(time.perf_counter() - start)
    return min(timings), result


def omnibus_page(page_number: int) -> list[str]:
    """The body blocks of one page: amended articles, a container opening now and then, a catchword."""
    article = page_number * ARTICLES_PER_PAGE
    blocks = []
    if page_number % 50 == 1:
        chapter = ROMAN[page_number // 50 % len(ROMAN)]
        blocks.append(f"BAB {chapter} KETENTUAN PERUBAHAN Pasal {article}")
        blocks.append(
            f"Beberapa ketentuan dalam Undang-Undang Nomor {page_number} Tahun 2009 tentang Perizinan "
            "diubah sebagai berikut:"
        )
    for offset in range(ARTICLES_PER_PAGE):
        number = article + offset
        blocks += [
            f"{number}. Ketentuan Pasal {number} diubah sehingga berbunyi sebagai berikut:",
            f"Pasal {number}",
            f"(1) Setiap Pelaku Usaha wajib memenuhi Perizinan Berusaha sebagaimana dimaksud dalam Pasal {number - 1}.",
            "(2) Ketentuan lebih lanjut mengenai tata cara Perizinan Berusaha diatur dengan Peraturan Pemerintah.",
            f"a. pemenuhan persyaratan dasar; dan b. pemenuhan Perizinan Berusaha tingkat {offset + 1}.",
        ]
    if page_number % 4 == 0:
        blocks.append(f"Pasal {article + ARTICLES_PER_PAGE} . . .")
    return blocks


def write_omnibus(path: Path) -> None:
    """Running lines at the head and foot of every page, as the gazette prints them."""
    document = pymupdf.open()
    for page_number in range(1, OMNIBUS_PAGES + 1):
        page = document.new_page(height=PAGE_HEIGHT)
        page.insert_text((72, 30), f"2020, No.245 -{page_number}-", fontsize=8)
        page.insert_text((72, PAGE_HEIGHT - 20), "www.peraturan.go.id", fontsize=8)
        top = 50
        for block in omnibus_page(page_number):
            page.insert_textbox(pymupdf.Rect(72, top, 540, top + 30), block, fontsize=8)
            top += 32
    annex = document.new_page(height=PAGE_HEIGHT)
    annex.insert_textbox(pymupdf.Rect(72, 60, 540, 200), "LAMPIRAN I\nFORMULIR PERMOHONAN", fontsize=9)
    document.save(path)
    document.close()


def preprocess(elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    """Every pass the parser runs over a whole document before tagging, and one content walk."""
    split = utils.presplit_at_annex_headings(utils.presplit_at_article_boundaries(elements))
    marked = utils.mark_repeated_page_furniture(split)
    texts = utils.collect_content_texts(marked)
    result: list[dict[str, Any]] = []
    for _, element in utils.iter_content_elements(marked, result, {}):
        result.append(element)
    utils.find_longest_marker_run(texts, utils.read_point_marker)
    utils.find_longest_marker_run(texts, utils.read_ordinal_marker)
    return texts


def tagger_sweep(texts: list[str]) -> None:
    for index, text in enumerate(texts):
        following = utils.FollowingTexts(texts, index + 1)
        allow_loose = utils.should_allow_loose_annex_heading(
            annex_reached=False,
            past_body=False,
            following_texts=following,
            is_body_header=utils.is_regulation_article_header,
        )
        utils.match_annex_heading(text, allow_loose=allow_loose)
        utils.is_enactment_tail_start(text)
        utils.match_article_header(text)
        utils.match_amendment_directive(text)
        utils.match_amendment_container(text)


def measure(name: str, path: Path) -> float:
    loader = PyMuPDFLoader()
    load_time, elements = best_of(lambda: loader.load(str(path)))
    preprocess_time, texts = best_of(lambda: preprocess(elements), PREPROCESS_REPEATS)
    sweep_time, _ = best_of(lambda: tagger_sweep(texts))
    ratio = preprocess_time / load_time
    print(
        f"{name:>18}: {len(elements):6d} elements, load {load_time * 1000:8.1f} ms, "
        f"pre-processing {preprocess_time * 1000:7.1f} ms, ratio {ratio:.3f}; "
        f"tagger sweep {sweep_time * 1000:7.1f} ms"
    )
    return ratio


def main() -> int:
    ratios = [measure(path.stem, path) for path in SAMPLES]
    with tempfile.TemporaryDirectory() as folder:
        omnibus = Path(folder) / "omnibus.pdf"
        write_omnibus(omnibus)
        ratios.append(measure(f"omnibus {OMNIBUS_PAGES} pages", omnibus))
    worst = max(ratios)
    verdict = "met" if worst < TARGET else "MISSED"
    print(f"worst pre-processing / load ratio {worst:.3f} (target under {TARGET}): {verdict}")
    return 0 if report("regulation_preprocess", "worst pre-processing / load", worst, "<", TARGET) else 1


if __name__ == "__main__":
    sys.exit(main())
