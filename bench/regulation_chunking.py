"""Regulation chunking against the time PyMuPDFLoader takes to load the same document.

For each sample regulation and for the generated 1,500-page omnibus-style law, prints the time
of `IDRegulationChunker().chunk` over the tagged elements as a ratio of the load time measured in
the same run (target: under 0.2 of it on every document), and the worst. Beside it, a plain regex
article splitter (the joined loaded text cut at line-start "Pasal N" headers, as simple splitters
do): its time next to that of parsing plus chunking, and the article count each approach finds
against the true count.
"""

from __future__ import annotations

import gc
import re
import sys
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

from _regulation_documents import OMNIBUS_PAGES, best_of, omnibus_blocks, run_against_load

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

TARGET = 0.2
CHUNK_REPEATS = 5
PLAIN_SPLIT_RE = re.compile(r"(?m)^Pasal\s+\d+[A-Z]?\b")
CLOSING = "Agar setiap orang mengetahuinya"
ARTICLE_SECTIONS = ("body", "closing")


def own_article_count(blocks: list[str]) -> int:
    """The generated law's own articles: its headers numbered 1, 2, 3 ... before the closing formula
    (an article restated inside an amendment item is numbered far beyond the next own one)."""
    expected = 1
    for block in blocks:
        if block.startswith(CLOSING):
            break
        if block == f"Pasal {expected}":
            expected += 1
    return expected - 1


# The law's own articles; perpres-161-2024's OCR misreads some of its headers.
TRUE_ARTICLES = {
    "uu-8-2019": 132,
    "pp-1-2021": 38,
    "uu-10-2020": 32,
    "perpres-161-2024": 52,
    f"omnibus {OMNIBUS_PAGES} pages": own_article_count(omnibus_blocks()),
}


def timed(operation: Callable[[], Any], rounds: int) -> tuple[float, Any]:
    """The shortest of several runs, each after a full collection; a run's result is kept until the
    clock stops, so freeing it (the caller's business) is not counted."""
    timings, result = [], None
    for _ in range(rounds):
        result = None
        gc.collect()
        start = time.perf_counter()
        result = operation()
        timings.append(time.perf_counter() - start)
    return min(timings), result


def plain_split(elements: list[dict[str, Any]]) -> list[str]:
    text = "\n".join(element["text"] or "" for element in elements)
    return PLAIN_SPLIT_RE.split(text)[1:]


def measure(name: str, path: Path) -> float:
    loader, parser, chunker = PyMuPDFLoader(), VIVarizareruVeveza(), IDRegulationChunker()
    load_time, elements = best_of(lambda: loader.load(str(path)))
    parse_time, parsed = best_of(lambda: parser.parse(elements))
    chunk_time, chunks = timed(lambda: chunker.chunk(parsed), CHUNK_REPEATS)
    split_time, pieces = best_of(lambda: plain_split(elements))
    # An omnibus host article gives one chunk per amendment item, all under the host's number.
    articles = len({c["metadata"]["article"] for c in chunks if c["metadata"]["section_type"] in ARTICLE_SECTIONS})
    ratio = chunk_time / load_time
    print(
        f"{name:>22}: {len(parsed):6d} elements -> {len(chunks):6d} chunks, load {load_time * 1000:8.1f} ms, "
        f"chunk {chunk_time * 1000:7.1f} ms, ratio {ratio:.3f}"
    )
    print(
        f"{'':>22}  articles: true {TRUE_ARTICLES[name]}, parse+chunk {articles} in {(parse_time + chunk_time) * 1000:.1f} ms,"
        f" regex splitter {len(pieces)} in {split_time * 1000:.1f} ms"
    )
    return ratio


def main() -> int:
    return run_against_load(measure, TARGET, "regulation_chunking", "chunk")


if __name__ == "__main__":
    sys.exit(main())
