"""A circular whose numbered points come in one element is cut at every point, whatever the number's digits:
10,000 points give 10,000 point headings, each its own point's text."""

from __future__ import annotations

from collections import Counter

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S
from tests.xrn_router.test_routing_circulars import _HEAD, _INTRO, _POINT_1, _TAIL

METADATA = {"source": "/data/se.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
POINTS = 10_000
JOINS = {
    "one-block": lambda points: " ".join([_INTRO, *points]),
    "split-by-line-breaks": lambda points: "\n".join([_INTRO, *points]),
    "upper-case": lambda points: " ".join([_INTRO, *points]).upper(),
}


@pytest.mark.parametrize("join", JOINS)
def test_ten_thousand_points_in_one_element_are_cut_at_every_point(join: str) -> None:
    points = [f"{number}. {_POINT_1}" for number in range(1, POINTS + 1)]
    block = JOINS[join](points)
    elements = [{"text": text, "metadata": dict(METADATA)} for text in [*_HEAD, block, *_TAIL]]
    parsed = VIVarizareruVeveza().parse(elements)
    headings = [e for e in parsed if e["metadata"][Key.STRUCTURE] == S.POINT_HEADER]
    assert [e["metadata"][Key.POINT_NUMBER] for e in headings] == [str(number) for number in range(1, POINTS + 1)]
    assert [e["text"].casefold() for e in headings] == [point.casefold() for point in points]
    (intro,) = [e for e in parsed if e["text"].casefold().startswith("sehubungan")]
    assert intro["text"].casefold() == _INTRO.casefold() and intro["metadata"][Key.STRUCTURE] == S.FRONT_MATTER
    chunks = IDRegulationChunker().chunk(parsed)
    assert Counter(word for chunk in chunks for word in chunk["text"].split()) == Counter(
        word for text in [*_HEAD, block] for word in text.split()
    )
