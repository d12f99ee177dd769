"""The walk of the nested HTML tree, the base-element test and the handlers of base elements."""

from __future__ import annotations

from collections.abc import Callable
from dataclasses import dataclass
from typing import Any

from parsel import Selector

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.nested.dictionary_utils import DictionaryUtils
from kavo_ferrant.loader.html.nested.html_nested_element_handler import get_element
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.loader.html.utils.table_utils import TableUtils, pieces_outside_cells
from kavo_ferrant.loader.html.utils.tree_walk import (
    Leaf,
    Visit,
    child_nodes,
    element_root,
    first_selector,
    is_leaf,
    read_leaf,
    selectors_of,
    tag_name,
    walk,
    wrapped_per_level,
)
from kavo_ferrant.utils.html_constants import INLINE_TAGS, LEAF_TAGS, ContentDataKeys, HTMLTags

_FAILURE_PREFIX = "Failed to get element content: "
_BASE_TAGS = LEAF_TAGS | {HTMLTags.TABLE}


def _wrapped(error: Exception, levels: list[Any]) -> HtmlLoadException:
    return wrapped_per_level(error, levels, lambda _: _FAILURE_PREFIX)


@dataclass(slots=True)
class _Piece:
    """A node of the tree as its parent joins it: whether a blank or a block edge stands at each end, and its
    words when it flows with its neighbours' (a text, an inline element holding texts alone)."""

    node: dict[str, Any]
    spaced_before: bool = True
    spaced_after: bool = True
    words: str | None = None
    is_link: bool = False


class _TableFrame:
    """A table whose content outside its cells is walked: that content, then the table's grid."""


def _enter(removed_components: RemovedComponents | None) -> Callable[[Any, int], Visit[Any, _Piece]]:
    def enter(node: Any, _: int) -> Visit[Any, _Piece]:
        leaf = read_leaf(node, removed_components)
        if leaf is not None and leaf.text is not None:
            raw = node.root if isinstance(node, Selector) else node
            return Visit(output=[_text_piece(leaf.text, raw if isinstance(raw, str) else leaf.text)])
        if leaf is not None and leaf.tag == HTMLTags.TABLE:
            outside = pieces_outside_cells(element_root(node))
            if any(not isinstance(piece, str) or piece.strip() for piece in outside):
                return Visit(frame=_TableFrame(), children=selectors_of(first_selector(node), outside))
        if leaf is None or leaf.is_leaf(_BASE_TAGS):
            return Visit(output=[_Piece(found) for found in _emit_leaf(node, leaf)])
        return Visit(frame=get_element(node), children=child_nodes(node))

    return enter


def _text_piece(text: str, raw: str) -> _Piece:
    return _Piece(create_text_dict(text), raw[:1].isspace(), raw[-1:].isspace(), text)


def _close(node: Any, element: dict[str, Any] | _TableFrame, pieces: list[_Piece]) -> list[_Piece]:
    if isinstance(element, _TableFrame):
        return [*pieces, *(_Piece(found) for found in _emit_leaf(node, Leaf(tag=HTMLTags.TABLE)))]
    pieces = _join_glued(pieces)
    element[ContentDataKeys.CONTENT] = [piece.node for piece in pieces]
    tag = element[ContentDataKeys.TAG]
    if tag not in INLINE_TAGS:
        return [_Piece(element)]
    root = element_root(node)
    is_link = tag == HTMLTags.A and element.get(ContentDataKeys.HREF) is not None
    flows = all(piece.words is not None and not piece.is_link for piece in pieces)
    return [
        _Piece(
            element,
            (pieces[0].spaced_before if pieces else False) or (root.text or "")[:1].isspace(),
            (pieces[-1].spaced_after if pieces else False) or (root.tail or "")[:1].isspace(),
            " ".join(piece.words for piece in pieces) if flows else None,  # type: ignore[misc]
            is_link,
        )
    ]


def _join_glued(pieces: list[_Piece]) -> list[_Piece]:
    """Pieces that flow into each other with no blank between (Head<em>ing</em>) become one node of their words;
    a link keeps its target around the words it joins."""
    joined: list[_Piece] = []
    run: list[_Piece] = []
    run_has_link = False
    for piece in pieces:
        last = run[-1] if run else None
        if (
            last is not None
            and last.words is not None
            and piece.words is not None
            and not last.spaced_after
            and not piece.spaced_before
            and not (run_has_link and piece.is_link)
            and (not (last.is_link or piece.is_link) or _splits_a_word(last.words, piece.words))
        ):
            run.append(piece)
            run_has_link = run_has_link or piece.is_link
            continue
        if run:
            joined.append(_one_node(run))
        run, run_has_link = [piece], piece.is_link
    if run:
        joined.append(_one_node(run))
    return joined


def _splits_a_word(before: str, after: str) -> bool:
    # A link takes in the text beside it only where the two halves make one word, not a comma after it.
    return before[-1:].isalnum() and after[:1].isalnum()


def _one_node(run: list[_Piece]) -> _Piece:
    if len(run) == 1:
        return run[0]
    words = "".join(piece.words for piece in run)  # type: ignore[misc]
    text = create_text_dict(words)
    link = next((piece.node for piece in run if piece.is_link), None)
    # A link keeps its target around the joined words.
    node = {**link, ContentDataKeys.CONTENT: [text]} if link is not None else text
    return _Piece(node, run[0].spaced_before, run[-1].spaced_after, words, link is not None)


def get_element_content(content_selector: Any, removed_components: RemovedComponents | None) -> list[dict[str, Any]]:
    return [piece.node for piece in walk(content_selector, _enter(removed_components), _close, _wrapped)]


def is_base_element(content_selector: Any, removed_components: RemovedComponents | None) -> bool:
    return is_leaf(content_selector, removed_components, _BASE_TAGS)


def create_text_dict(message: str) -> dict[str, Any]:
    return {ContentDataKeys.TAG: HTMLTags.TEXT, ContentDataKeys.CONTENT: message}


def handle_base_element(content_selector: Any, removed_components: RemovedComponents | None) -> list[dict[str, Any]]:
    return _emit_leaf(content_selector, read_leaf(content_selector, removed_components))


def _emit_leaf(content_selector: Any, leaf: Leaf | None) -> list[dict[str, Any]]:
    if leaf is None:
        return []
    if leaf.text is not None:
        return [create_text_dict(leaf.text)]
    handler = get_handler(leaf.tag)
    node = handler(content_selector) if handler else None
    if node is None:
        return []
    node[ContentDataKeys.CLASS] = content_selector.attrib.get(ContentDataKeys.CLASS)
    return [node]


def _handle_br(_: Any) -> dict[str, Any]:
    return {ContentDataKeys.TAG: HTMLTags.BR, ContentDataKeys.CONTENT: "\n"}


def _handle_table(content_selector: Any) -> dict[str, Any]:
    return {ContentDataKeys.TAG: HTMLTags.TABLE, ContentDataKeys.CONTENT: [TableUtils(content_selector).get_table()]}


def _handle_img(content_selector: Any) -> dict[str, Any] | None:
    attributes = content_selector.attrib
    node: dict[str, Any] = {ContentDataKeys.TAG: HTMLTags.IMG}
    DictionaryUtils.add_or_skip_value(node, ContentDataKeys.ALT, attributes.get(ContentDataKeys.ALT))
    src = attributes.get(ContentDataKeys.SRC)
    if not src:
        return None
    node[ContentDataKeys.SRC] = src
    return node


def _handle_input(content_selector: Any) -> dict[str, Any] | None:
    attributes = content_selector.attrib
    text = attributes.get(ContentDataKeys.PLACEHOLDER) or attributes.get(ContentDataKeys.VALUE)
    if text is None:
        return None
    return {ContentDataKeys.TAG: HTMLTags.INPUT, ContentDataKeys.CONTENT: [create_text_dict(text)]}


def _handle_svg(content_selector: Any) -> dict[str, Any]:
    return {ContentDataKeys.TAG: HTMLTags.SVG, ContentDataKeys.CONTENT: StringUtils.clean_text(content_selector.get())}


def _handle_source(content_selector: Any) -> dict[str, Any] | None:
    attributes = content_selector.attrib
    src = attributes.get(ContentDataKeys.SRC)
    source_type = attributes.get(ContentDataKeys.TYPE)
    if not src and not source_type:
        return None
    return {ContentDataKeys.TAG: HTMLTags.SOURCE, ContentDataKeys.SRC: src, ContentDataKeys.TYPE: source_type}


def _handle_media(content_selector: Any) -> dict[str, Any]:
    node: dict[str, Any] = {ContentDataKeys.TAG: tag_name(content_selector)}
    DictionaryUtils.add_or_skip_value(node, ContentDataKeys.SRC, content_selector.attrib.get(ContentDataKeys.SRC))
    source = _handle_source(content_selector.css(":scope > *"))
    if node.get(ContentDataKeys.SRC) is None and source is not None:
        node[ContentDataKeys.SRC] = source[ContentDataKeys.SRC]
    return node


def _handle_frame(tag: str, content_selector: Any) -> dict[str, Any]:
    node: dict[str, Any] = {ContentDataKeys.TAG: tag}
    return DictionaryUtils.add_or_skip_value(node, ContentDataKeys.SRC, content_selector.attrib.get(ContentDataKeys.SRC))


def _handle_iframe(content_selector: Any) -> dict[str, Any]:
    return _handle_frame(HTMLTags.IFRAME, content_selector)


def _handle_embed(content_selector: Any) -> dict[str, Any]:
    return _handle_frame(HTMLTags.EMBED, content_selector)


TAG_HANDLERS: dict[str, Callable[[Any], dict[str, Any] | None]] = {
    HTMLTags.TABLE: _handle_table,
    HTMLTags.IMG: _handle_img,
    HTMLTags.INPUT: _handle_input,
    HTMLTags.SVG: _handle_svg,
    HTMLTags.AUDIO: _handle_media,
    HTMLTags.VIDEO: _handle_media,
    HTMLTags.IFRAME: _handle_iframe,
    HTMLTags.EMBED: _handle_embed,
    HTMLTags.BR: _handle_br,
}


def get_handler(tag: str) -> Callable[[Any], dict[str, Any] | None] | None:
    return TAG_HANDLERS.get(tag)
