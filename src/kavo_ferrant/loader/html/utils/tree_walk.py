"""The depth-first walk both HTML loaders share: an explicit stack, so depth is bounded by a limit of its own."""

from __future__ import annotations

from collections.abc import Callable, Sequence
from dataclasses import dataclass, field
from typing import Any, Generic, TypeVar

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.utils import html_constants
from kavo_ferrant.utils.html_constants import ContentDataKeys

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


def is_leaf(content_selector: Any, removed_components: RemovedComponents | None, leaf_tags: frozenset[str]) -> bool:
    """Text, None, removed components and the given tags are leaves; a read that fails makes one too."""
    if content_selector is None or isinstance(content_selector, str):
        return True
    try:
        tag = content_selector.xpath("name()").get()
        class_ = content_selector.attrib.get(ContentDataKeys.CLASS)
        if RemovedComponents.is_removed_component(tag, class_, removed_components):
            return True
        return tag in leaf_tags
    except Exception:
        return True


@dataclass
class Leaf:
    """What a leaf holds: the cleaned text of a string or text node, or the tag of a kept element."""

    text: str | None = None
    tag: str | None = None


def read_leaf(content_selector: Any, removed_components: RemovedComponents | None) -> Leaf | None:
    """None for nothing to emit: no node, a blank text node or a removed component; a plain string always emits."""
    if content_selector is None:
        return None
    if isinstance(content_selector, str):
        return Leaf(text=StringUtils.clean_text(content_selector))
    try:
        tag = content_selector.xpath("name()").get()
    except Exception:
        tag = None
    if tag is None:
        text = StringUtils.clean_text(content_selector.get())
        return Leaf(text=text) if text else None
    class_ = content_selector.attrib.get(ContentDataKeys.CLASS)
    if RemovedComponents.is_removed_component(tag, class_, removed_components):
        return None
    return Leaf(tag=tag)
