"""The depth-first walk both HTML loaders share: an explicit stack, so depth is bounded by a limit of its own."""

from __future__ import annotations

from collections.abc import Callable, Sequence
from dataclasses import dataclass, field
from typing import Any, Generic, TypeVar

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.utils import html_constants

Frame = TypeVar("Frame")
Out = TypeVar("Out")


@dataclass
class _Open(Generic[Frame, Out]):
    node: Any
    frame: Frame
    children: Sequence[Any]
    position: int = 0
    produced: list[Out] = field(default_factory=list)


@dataclass
class Visit(Generic[Frame, Out]):
    """What entering a node gives: a leaf's output, or a container's frame and children."""

    output: list[Out] | None = None
    frame: Frame | None = None
    children: Sequence[Any] = ()


def walk(
    root: Any,
    enter: Callable[[Any], Visit[Frame, Out]],
    close: Callable[[Any, Frame, list[Out]], list[Out]],
    failure: Callable[[Exception, list[Any]], Exception],
) -> list[Out]:
    """Walks ``root``; on an error, ``failure`` gets it with the nodes it happened in, innermost first."""
    stack: list[_Open[Frame, Out]] = []
    pending: Any = root
    entering = True
    while True:
        node = pending
        try:
            if entering:
                entering = False
                visit = enter(node)
                if visit.output is None:
                    limit = html_constants.MAX_NESTING_DEPTH
                    if len(stack) >= limit:
                        raise HtmlLoadException(html_constants.nesting_limit_message(limit))
                    stack.append(_Open(node, visit.frame, visit.children))  # type: ignore[arg-type]
                    continue
                output = visit.output
            else:
                top = stack[-1]
                if top.position < len(top.children):
                    pending, entering = top.children[top.position], True
                    top.position += 1
                    continue
                node = top.node
                output = close(top.node, top.frame, top.produced)
                stack.pop()
        except Exception as error:
            levels = [node, *(opened.node for opened in reversed(stack) if opened.node is not node)]
            raise failure(error, levels)
        if not stack:
            return output
        stack[-1].produced.extend(output)


def wrapped_per_level(error: Exception, levels: list[Any], prefix: Callable[[Any], str]) -> HtmlLoadException:
    """Wraps ``error`` once per level, innermost first, each wrapper caused by the one inside it."""
    failure: Exception = error
    for node in levels:
        outer = HtmlLoadException(f"{prefix(node)}{failure}")
        outer.__cause__ = failure
        failure = outer
    return failure  # type: ignore[return-value]
