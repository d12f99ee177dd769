from __future__ import annotations

from functools import cache
from pathlib import Path
from typing import Any

from kavo_ferrant.chunker.id_regulation.grouper import ArticleGroup
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key

SHORT_KEYS = {
    "article": Key.ARTICLE_NUMBER,
    "chapter": Key.CHAPTER_NUMBER,
    "chapter_title": Key.CHAPTER_TITLE,
    "part": Key.PART_NUMBER,
    "paragraph": Key.PARAGRAPH_NUMBER,
    "item": Key.AMENDMENT_ITEM_NUMBER,
    "op": Key.AMENDMENT_OPERATION,
    "target": Key.AMENDMENT_TARGET,
    "level": Key.AMENDMENT_GROUP_LEVEL,
    "group_number": Key.AMENDMENT_GROUP_NUMBER,
    "group_title": Key.AMENDMENT_GROUP_TITLE,
    "regulation": Key.AMENDMENT_REGULATION_ID,
    "inline": Key.AMENDMENT_ITEM_INLINE_BODY,
    "annex": Key.ANNEX_NUMBER,
}


def tagged(text: str, tag: str | None, **keys: Any) -> dict[str, Any]:
    """An element as the regulation parser tags it; keys by short name."""
    metadata: dict[str, Any] = {"source": "reg.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
    if tag is not None:
        metadata[Key.STRUCTURE.value] = tag
    for name, value in keys.items():
        metadata[SHORT_KEYS[name].value] = value
    return {"text": text, "structure": "paragraph", "metadata": metadata}


def texts(group: ArticleGroup) -> list[str]:
    return [element["text"] for element in group.elements]


def outline(groups: list[ArticleGroup]) -> list[tuple[Any, list[str]]]:
    return [(group.article_number, texts(group)) for group in groups]


SAMPLES = Path(__file__).parents[2] / "fixtures" / "regulations"


@cache
def parsed_sample(name: str) -> tuple[dict[str, Any], ...]:
    """A sample regulation loaded and tagged as the regulation road does it."""
    loaded = PyMuPDFLoader().load(str(SAMPLES / f"{name}.pdf"))
    return tuple(VIVarizareruVeveza().parse(loaded))
