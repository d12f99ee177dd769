"""Regulation pre-processing against the time PyMuPDFLoader takes to load the same document.

For each sample regulation and for the generated 1,500-page omnibus-style law of
`_regulation_documents`, prints the time of all pre-processing passes (the two pre-splitters,
the running-furniture marking, the content texts, one content walk and both list-run searches)
as a ratio of the load time measured in the same run (target: under a tenth of it). It also
prints, for information, the time of one tagger-style sweep that asks every content element the
annex, article, tail and directive questions, with a look-ahead view where the loose annex form
decides.
"""

from __future__ import annotations

import sys
from pathlib import Path
from typing import Any

from _regulation_documents import best_of, run_against_load

from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation import parser_utils as utils

TARGET = 0.1
PREPROCESS_REPEATS = 7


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
        # As the tagger does: the look-ahead is read only for a text that only the loose form matches.
        if utils.match_annex_heading(text, allow_loose=True) and not utils.match_annex_heading(text):
            utils.should_allow_loose_annex_heading(
                annex_reached=False,
                past_body=False,
                following_texts=utils.FollowingTexts(texts, index + 1),
                is_body_header=utils.is_regulation_article_header,
            )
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
    return run_against_load(measure, TARGET, "regulation_preprocess", "pre-processing")


if __name__ == "__main__":
    sys.exit(main())
