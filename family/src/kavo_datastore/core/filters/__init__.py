"""Filter expressions that every store understands, built with ``F``."""

from __future__ import annotations

from kavo_datastore.core.filters.schema import AndFilter, FilterClause, FilterExpression, QueryOptions

__all__ = ["F", "AndFilter", "FilterClause", "FilterExpression", "QueryOptions"]


class F:
    """Builders of filter expressions."""

    @staticmethod
    def eq(key: str, value: str | int | float | bool) -> FilterClause:
        """Match chunks whose field at the dotted path ``key`` equals ``value`` exactly."""
        return FilterClause(key=key, value=value)

    @staticmethod
    def and_(*filters: FilterExpression) -> AndFilter:
        """Match chunks that every given filter matches."""
        return AndFilter(filters=tuple(filters))
