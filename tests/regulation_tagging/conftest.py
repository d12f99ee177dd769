from __future__ import annotations

import json
from collections.abc import Sequence
from functools import cache
from pathlib import Path
from typing import Any

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey, RegulationStructure

SAMPLES = Path(__file__).parents[1] / "fixtures" / "regulations"
Key = RegulationParserMetadataKey
PARSER_KEYS = [key for key in Key if key is not Key.AMENDS_REGULATION]


@cache
def loaded_sample(name: str) -> tuple[dict[str, Any], ...]:
    return tuple(PyMuPDFLoader().load(str(SAMPLES / f"{name}.pdf")))


@cache
def parsed_sample(name: str) -> tuple[dict[str, Any], ...]:
    return tuple(VIVarizareruVeveza().parse(list(loaded_sample(name))))


def elements_of(lines: str | Sequence[str], source: str = "") -> list[dict[str, Any]]:
    """One element per line, as a loader gives them, with a page number and a source."""
    if isinstance(lines, str):
        lines = [line for line in lines.strip("\n").split("\n")]
    return [
        {"text": line, "structure": "paragraph", "metadata": {"source": source, "page_number": 1, "index": index}}
        for index, line in enumerate(lines)
    ]


def structure(element: dict[str, Any]) -> RegulationStructure:
    return element["metadata"][Key.STRUCTURE]


def tags(elements: Sequence[dict[str, Any]], key: Key = Key.STRUCTURE) -> list[Any]:
    return [element["metadata"][key] for element in elements]


def of_structure(elements: Sequence[dict[str, Any]], tag: RegulationStructure) -> list[dict[str, Any]]:
    return [element for element in elements if structure(element) == tag]


def assert_parse_contract(loaded: list[dict[str, Any]], parsed: list[dict[str, Any]], *, split: bool = False) -> None:
    """All 40 keys on every element, one output per input (unless split), tags kept through JSON."""
    if not split:
        assert len(parsed) == len(loaded)
    for element in parsed:
        assert set(PARSER_KEYS) <= set(element["metadata"])
    restored = json.loads(json.dumps(parsed, default=str))
    assert [element["metadata"]["regulation_structure"] for element in restored] == tags(parsed)
