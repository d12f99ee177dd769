"""The depth-first walk both HTML loaders share: an explicit stack, so depth is bounded by a limit of its own."""

from __future__ import annotations

from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Any, Generic, NamedTuple, TypeVar

from parsel import SelectorList

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.utils import html_constants
from kavo_ferrant.utils.html_constants import ContentDataKeys

Frame = TypeVar("Frame")
Out = TypeVar("Out")


class Visit(NamedTuple, Generic[Frame, Out]):
    """What entering a node gives: a leaf's output, or a container's frame and children."""

    output: list[Out] | None = None
    frame: Frame | None = None
    children: Sequence[Any] = ()


def walk(
    root: Any,
    enter: Callable[[Any, int], Visit[Frame, Out]],
    close: Callable[[Any, Frame, list[Out]], list[Out]],
    failure: Callable[[Exception, list[Any]], Exception],
) -> list[Out]:
    """Walks ``root``; on an error, ``failure`` gets it with the nodes it happened in, innermost first.

    ``enter`` gets each node with the count of containers open around it.
    """
    # Open containers as [node, frame, children, next child, output of the children so far].
    stack: list[list[Any]] = []
    pending: Any = root
    entering = True
    while True:
        node = pending
        try:
            if entering:
                entering = False
                output, frame, children = enter(node, len(stack))
                if output is None:
                    limit = html_constants.MAX_NESTING_DEPTH
                    if len(stack) >= limit:
                        raise HtmlLoadException(html_constants.nesting_limit_message(limit))
                    stack.append([node, frame, children, 0, []])
                    continue
            else:
                top = stack[-1]
                position = top[3]
                if position < len(top[2]):
                    pending, entering = top[2][position], True
                    top[3] = position + 1
                    continue
                node = top[0]
                output = close(node, top[1], top[4])
                stack.pop()
        except Exception as error:
            levels = [node, *(opened[0] for opened in reversed(stack) if opened[0] is not node)]
            raise failure(error, levels)
        if not stack:
            return output
        stack[-1][4].extend(output)


def wrapped_per_level(error: Exception, levels: list[Any], prefix: Callable[[Any], str]) -> HtmlLoadException:
    """Wraps ``error`` once per level, innermost first, each wrapper caused by the one inside it."""
    failure: Exception = error
    for node in levels:
        outer = HtmlLoadException(f"{prefix(node)}{failure}")
        outer.__cause__ = failure
        failure = outer
    return failure  # type: ignore[return-value]


@dataclass
class Leaf:
    """What a node holds: the cleaned text of a string or text node, or an element's tag (None for an empty list)."""

    text: str | None = None
    tag: str | None = None

    def is_leaf(self, leaf_tags: frozenset[str]) -> bool:
        return self.text is not None or self.tag in leaf_tags


def read_leaf(content_selector: Any, removed_components: RemovedComponents | None) -> Leaf | None:
    """None for nothing to emit: no node, a blank text node or a removed component; a plain string always emits."""
    if content_selector is None:
        return None
    if isinstance(content_selector, str):
        return Leaf(text=StringUtils.clean_text(content_selector))
    node = content_selector
    if isinstance(node, SelectorList):
        if not node:
            return Leaf()
        node = node[0]
    root = node.root
    if isinstance(root, str) or not isinstance(getattr(root, "tag", None), str):
        text = StringUtils.clean_text(node.get())
        return Leaf(text=text) if text else None
    if RemovedComponents.is_removed_component(root.tag, root.get(ContentDataKeys.CLASS), removed_components):
        return None
    return Leaf(tag=root.tag)


def is_leaf(content_selector: Any, removed_components: RemovedComponents | None, leaf_tags: frozenset[str]) -> bool:
    """Text, None, removed components and the given tags are leaves; a read that fails makes one too."""
    try:
        leaf = read_leaf(content_selector, removed_components)
    except Exception:
        return True
    return leaf is None or leaf.is_leaf(leaf_tags)


def first_selector(content_selector: Any) -> Any:
    """The selector itself, or a selector list's first selector."""
    return content_selector[0] if isinstance(content_selector, SelectorList) else content_selector


def element_root(content_selector: Any) -> Any:
    """The parsed node of a selector, or of a selector list's first selector."""
    return first_selector(content_selector).root


def tag_name(content_selector: Any) -> str | None:
    """The element name XPath's name() gives, read off the parsed node; None for text and empty lists."""
    if isinstance(content_selector, SelectorList):
        if not content_selector:
            return None
        content_selector = content_selector[0]
    tag = getattr(content_selector.root, "tag", None)
    return tag if isinstance(tag, str) else None


CHILDREN_SELECTOR = ":scope::text, :scope > *"


def child_nodes(content_selector: Any) -> Sequence[Any]:
    """What ":scope::text, :scope > *" selects: the own text nodes and child elements in document order.

    Read off the parsed tree, which spares the query's evaluation on every node of the walk.
    """
    node = content_selector
    if isinstance(node, SelectorList):
        if not node:
            return []
        node = node[0]
    root = node.root
    if not isinstance(getattr(root, "tag", None), str):
        return node.css(CHILDREN_SELECTOR)
    pieces: list[Any] = [root.text] if root.text else []
    for child in root:
        if isinstance(child.tag, str):
            pieces.append(child)
        if child.tail:
            pieces.append(child.tail)
    return selectors_of(node, pieces)


def selectors_of(content_selector: Any, pieces: list[Any]) -> list[Any]:
    """Selectors like ``content_selector``'s for pieces of its tree: texts and elements."""
    make = content_selector.__class__
    kind = content_selector.type
    return [make(root=piece, type=kind) for piece in pieces]
