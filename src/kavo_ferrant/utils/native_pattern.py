"""Python's ``re`` patterns run by the engine, with offsets in code points.

``compile`` takes the pattern text and ``re`` flags that ``re.compile`` takes and
returns a pattern whose methods and match objects behave like ``re``'s.
"""

from __future__ import annotations

import re
import sys
from collections.abc import Callable, Iterator

from kavo_ferrant import _native

# A match that ran into a limit of the pattern engine (RuntimeError), and the one that ran into the match memory limit.
MatchLimitError = _native.MatchLimitError
MatchMemoryError = _native.MatchMemoryError

Span = tuple[int, int]
Replacement = str | Callable[["Match"], str]


class Match:
    """One match: the subject, and the span of every group."""

    __slots__ = ("re", "string", "pos", "endpos", "_spans")

    def __init__(self, pattern: Pattern, string: str, pos: int, endpos: int, spans: list[Span]) -> None:
        if len(spans) != pattern._span_count:
            raise ValueError(
                f"a match of a pattern with {pattern._span_count - 1} groups needs {pattern._span_count} spans, "
                f"got {len(spans)}"
            )
        self.re = pattern
        self.string = string
        self.pos = pos
        self.endpos = endpos
        self._spans = spans

    def _index(self, group: int | str) -> int:
        if isinstance(group, str):
            index = self.re.groupindex.get(group)
        elif isinstance(group, int) and 0 <= group < len(self._spans):
            index = group
        else:
            index = None
        if index is None:
            raise IndexError(f"no such group: {group!r}; the pattern has groups 0 to {len(self._spans) - 1}")
        return index

    def span(self, group: int | str = 0) -> Span:
        return self._spans[self._index(group)]

    def start(self, group: int | str = 0) -> int:
        return self.span(group)[0]

    def end(self, group: int | str = 0) -> int:
        return self.span(group)[1]

    def _text(self, index: int, default: str | None = None) -> str | None:
        start, end = self._spans[index]
        return default if start < 0 else self.string[start:end]

    def group(self, *groups: int | str) -> str | tuple[str | None, ...] | None:
        if not groups:
            return self._text(0)
        if len(groups) == 1:
            return self._text(self._index(groups[0]))
        return tuple(self._text(self._index(g)) for g in groups)

    def __getitem__(self, group: int | str) -> str | None:
        return self._text(self._index(group))

    def groups(self, default: str | None = None) -> tuple[str | None, ...]:
        return tuple(self._text(i, default) for i in range(1, len(self._spans)))

    def groupdict(self, default: str | None = None) -> dict[str, str | None]:
        return {name: self._text(index, default) for name, index in self.re.groupindex.items()}

    @property
    def lastindex(self) -> int | None:
        return self.re._native.last_index(self.string, self._spans, self.endpos) or None

    @property
    def lastgroup(self) -> str | None:
        index = self.lastindex
        return next((name for name, i in self.re.groupindex.items() if i == index), None)

    def __repr__(self) -> str:
        return f"<kavo_ferrant Match object; span={self.span()!r}, match={self.group()!r}>"


class Pattern:
    """A compiled pattern; safe to share between threads."""

    __slots__ = ("_native", "groupindex", "_span_count")

    def __init__(self, pattern: str, flags: int = 0) -> None:
        if not isinstance(pattern, str):
            raise TypeError(f"the pattern must be a str, not {type(pattern).__name__}: {pattern!r}")
        self._native = _native.Pattern(pattern, int(flags))
        self.groupindex: dict[str, int] = dict(self._native.group_names)
        self._span_count: int = self._native.groups + 1

    @property
    def pattern(self) -> str:
        return self._native.pattern

    @property
    def flags(self) -> int:
        return self._native.flags

    @property
    def groups(self) -> int:
        return self._native.groups

    def _match(self, spans: list[Span] | None, string: str, pos: int, endpos: int) -> Match | None:
        return None if spans is None else Match(self, string, pos, endpos, spans)

    def search(self, string: str, pos: int = 0, endpos: int = sys.maxsize) -> Match | None:
        pos, endpos = _window(pos, endpos)
        return self._match(self._native.search(string, pos, endpos), string, pos, endpos)

    def match(self, string: str, pos: int = 0, endpos: int = sys.maxsize) -> Match | None:
        pos, endpos = _window(pos, endpos)
        return self._match(self._native.match(string, pos, endpos), string, pos, endpos)

    def fullmatch(self, string: str, pos: int = 0, endpos: int = sys.maxsize) -> Match | None:
        pos, endpos = _window(pos, endpos)
        return self._match(self._native.fullmatch(string, pos, endpos), string, pos, endpos)

    def finditer(self, string: str, pos: int = 0, endpos: int = sys.maxsize) -> Iterator[Match]:
        pos, endpos = _window(pos, endpos)
        for spans in self._native.find_all(string, pos, endpos):
            yield Match(self, string, pos, endpos, spans)

    def spans(self, string: str, pos: int = 0, endpos: int = sys.maxsize) -> list[Span]:
        """The span of every match, as finditer finds them, without match objects."""
        pos, endpos = _window(pos, endpos)
        return self._native.find_all_spans(string, pos, endpos)

    def split(self, string: str, maxsplit: int = 0) -> list[str | None]:
        if maxsplit < 0:
            return [string]
        return self._native.split(string, min(maxsplit, sys.maxsize))

    def sub(self, repl: Replacement, string: str, count: int = 0) -> str:
        return self.subn(repl, string, count)[0]

    def subn(self, repl: Replacement, string: str, count: int = 0) -> tuple[str, int]:
        if count < 0:
            return string, 0
        count = min(count, sys.maxsize)
        if not callable(repl):
            return self._native.subn(string, repl, count)
        pieces: list[str] = []
        last = 0
        matches = self._native.find_all(string, 0, sys.maxsize, count)
        for spans in matches:
            start, end = spans[0]
            pieces.append(string[last:start])
            pieces.append(repl(Match(self, string, 0, len(string), spans)))
            last = end
        pieces.append(string[last:])
        return "".join(pieces), len(matches)

    def __repr__(self) -> str:
        return f"kavo_ferrant.compile({self.pattern!r}, {re.RegexFlag(self.flags)!r})"


def _window(pos: int, endpos: int) -> tuple[int, int]:
    """Python's clamping of `pos` and `endpos` to the text, any int accepted."""
    return min(max(pos, 0), sys.maxsize), min(max(endpos, 0), sys.maxsize)


def set_match_memory_limit(limit_bytes: int) -> None:
    """Set the memory one match may take for its backtracking state, process-wide.

    A match that needs more raises MatchMemoryError (a RuntimeError) naming the pattern instead of taking the
    host's memory. The default is 512 MiB; the smallest limit is 1 MiB.
    """
    if isinstance(limit_bytes, bool) or not isinstance(limit_bytes, int):
        raise TypeError(f"the match memory limit must be an int number of bytes, not {limit_bytes!r}")
    _native.set_match_memory_limit(min(max(limit_bytes, 0), sys.maxsize))


def match_memory_limit() -> int:
    """The memory one match may take for its backtracking state, in bytes."""
    return _native.match_memory_limit()


def compile(pattern: str, flags: int = 0) -> Pattern:  # noqa: A001 - mirrors re.compile
    """Compiles `pattern`, written for Python's re, with re `flags`; raises ValueError where it cannot."""
    return Pattern(pattern, flags)
