"""Records of filter expressions and query options."""

from __future__ import annotations

from dataclasses import dataclass

__all__ = ["AndFilter", "FilterClause", "FilterExpression", "QueryOptions"]

_SCALAR_TYPES = (str, int, float, bool)


@dataclass(frozen=True)
class FilterClause:
    """Equality of the field at the dotted path ``key`` with one plain value.

    Only plain values are accepted, so a value can never carry operators or query syntax
    into a store and widen what the filter matches.
    """

    key: str
    value: str | int | float | bool

    def __post_init__(self) -> None:
        if not isinstance(self.key, str) or not self.key:
            raise ValueError(f"A filter key must be a non-empty dotted field path, got {self.key!r}.")
        if not isinstance(self.value, _SCALAR_TYPES):
            raise ValueError(
                f"Filter value for {self.key!r} must be a string, number or boolean, "
                f"got {type(self.value).__name__}: {self.value!r}."
            )


@dataclass(frozen=True)
class AndFilter:
    """Conjunction of filter expressions."""

    filters: tuple[FilterExpression, ...]

    def __post_init__(self) -> None:
        if not self.filters:
            raise ValueError("F.and_ needs at least one filter expression.")
        for item in self.filters:
            if not isinstance(item, FilterClause | AndFilter):
                raise ValueError(f"F.and_ combines filter expressions only, got {type(item).__name__}: {item!r}.")


FilterExpression = FilterClause | AndFilter


@dataclass(frozen=True)
class QueryOptions:
    """At most ``limit`` results after skipping ``offset``, ascending by the field ``order_by``."""

    limit: int | None = None
    offset: int = 0
    order_by: str | None = None

    def __post_init__(self) -> None:
        if self.limit is not None and (not isinstance(self.limit, int) or self.limit < 0):
            raise ValueError(f"QueryOptions.limit must be a whole number of 0 or more, or None; got {self.limit!r}.")
        if not isinstance(self.offset, int) or self.offset < 0:
            raise ValueError(f"QueryOptions.offset must be a whole number of 0 or more, got {self.offset!r}.")

