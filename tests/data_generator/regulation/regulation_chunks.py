"""Regulation chunk elements in the chunker's shape, built by keyword for the graph and compliance tests."""

from __future__ import annotations

from typing import Any

CHUNK_KEYS = (
    "file_id", "chunk_id", "title", "regulation_number", "regulation_id", "regulation_title", "regulation_year",
    "version_tag", "is_amendment", "amends_regulation", "amends_regulations", "revokes_regulations", "legal_bases",
    "legislation_type", "legislation_sub_type", "about", "issue_date", "enacted_date", "effective_date", "chapter",
    "chapter_title", "part", "part_title", "paragraph", "paragraph_title", "subparagraph", "subparagraph_title",
    "article", "section_type", "clauses", "citations", "page", "position", "amendment_item_number", "operation",
    "target_article", "amendment_group_level", "amendment_group_number", "amendment_group_title",
    "amendment_group_parent_chapter", "amendment_group_parent_part", "amendment_group_parent_paragraph",
    "annex_number", "chunk_index", "sub_chunk_index",
)
LIST_KEYS = {"amends_regulations", "revokes_regulations", "legal_bases", "clauses", "citations", "position"}
DOCUMENT = {
    "file_id": "f1",
    "regulation_number": "35",
    "regulation_id": "PP 35/2021",
    "regulation_title": "Perjanjian Kerja Waktu Tertentu",
    "regulation_year": 2021,
    "version_tag": "2021-02-02",
    "is_amendment": False,
    "legislation_type": "PP",
    "issue_date": "2021-02-02",
    "effective_date": "2021-02-02",
}


def reg_chunk(text: str = "", index: int = 1, **keys: Any) -> dict[str, Any]:
    """A chunk of the document above: every chunk key in order, null or empty unless given."""
    values = {**DOCUMENT, "section_type": "body", "chunk_index": index, **keys}
    metadata: dict[str, Any] = {"source": "pp.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
    for key in CHUNK_KEYS:
        metadata[key] = values.get(key, [] if key in LIST_KEYS else None)
    if metadata["chunk_id"] is None:
        metadata["chunk_id"] = f"{metadata['file_id']}-c{index}"
    metadata["title"] = metadata["regulation_title"]
    metadata["order"] = float(index)
    extra = {key: value for key, value in keys.items() if key not in metadata}
    metadata.update(extra)
    return {"text": text, "structure": "paragraph", "metadata": metadata}


def clause(number: str, text: str = "") -> dict[str, str]:
    return {"clause": number, "text": text or f"ayat {number}"}


def citation(raw: str, article: str | None, clause_number: str | None, source_clause: str | None = None) -> dict[str, Any]:
    return {"type": "intra", "raw": raw, "article": article, "clause": clause_number, "source_clause": source_clause}
