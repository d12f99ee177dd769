"""The intra-regulation citations of one chunk text, clause by clause."""

from __future__ import annotations

from kavo_ferrant.chunker.id_regulation.models import CitationData, ClauseData
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import CHUNKING_ENGINE
from kavo_ferrant.utils.id_regulation_constants import CitationType


def citations_from_rows(rows: list[tuple[str, str | None, str | None, str | None]]) -> list[CitationData]:
    return [CitationData(CitationType.INTRA, raw, article, clause, source) for raw, article, clause, source in rows]


def extract_citations(text: str, clauses: list[ClauseData]) -> list[CitationData]:
    """Every citation of the text: the preamble's first, then each clause's, each in text order."""
    rows = CHUNKING_ENGINE.extract_citations(text, [(clause.clause_number, clause.text) for clause in clauses])
    return citations_from_rows(rows)
