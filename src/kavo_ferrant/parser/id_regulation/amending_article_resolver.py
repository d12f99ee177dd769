"""Look-ahead that finds the Arabic amending articles of an omnibus law before it is tagged."""

from __future__ import annotations

from collections.abc import Sequence
from dataclasses import dataclass

from kavo_ferrant.utils.id_regulation_tagging_engine import REGULATION_TAGGER as _TAGGER


@dataclass(frozen=True)
class AmendingArticle:
    host_article: str
    regulation_id: str | None


def _records(rows: Sequence[tuple[int, str, str | None]]) -> dict[int, AmendingArticle]:
    """The engine's rows as records, one record shared by the elements of one amending article."""
    records: dict[int, AmendingArticle] = {}
    record: AmendingArticle | None = None
    for index, host_article, regulation_id in rows:
        if record is None or (record.host_article, record.regulation_id) != (host_article, regulation_id):
            record = AmendingArticle(host_article, regulation_id)
        records[index] = record
    return records


def resolve_amending_articles(texts: Sequence[str]) -> dict[int, AmendingArticle]:
    return _records(_TAGGER.resolve_amending_articles(texts))


def _build_next_article_numbers(texts: Sequence[str]) -> list[str | None]:
    return _TAGGER.build_next_article_numbers(texts)


class _AmendingArticleResolver:
    """The sequential state of the pre-pass, over texts already normalised."""

    def __init__(self, texts: Sequence[str]) -> None:
        self._state = _TAGGER.AmendingArticleResolver(_TAGGER, texts)

    def consume(self, index: int, text: str) -> None:
        self._state.consume(index, text)

    @property
    def amending_articles(self) -> dict[int, AmendingArticle]:
        return _records(self._state.rows())
