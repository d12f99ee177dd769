"""Merges the elements of a container's children per tag: links, paragraphs, headings, lists and tables."""

from __future__ import annotations

import copy
import re
from collections.abc import Callable
from typing import Any

from parsel import SelectorList

from kavo_ferrant.loader.html.flat.html_flat_table_records import RowRecord, as_elements, is_record, prefix_tag
from kavo_ferrant.loader.html.utils.flat_table_utils import FlatTableUtils, add_table_media, row_texts
from kavo_ferrant.loader.html.utils.html_utils import copy_head_metadata, resolve_relative_url
from kavo_ferrant.loader.html.utils.table_utils import inner_table_text
from kavo_ferrant.loader.html.utils.tree_walk import tag_name
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.html_constants import INLINE_TAGS, LEAF_TAGS, ContentDataKeys, HTMLTags, ItemDataKeys
from kavo_ferrant.utils.table_utils import markdown_pipe_table

Handler = Callable[[Any, list[Element], ElementMetadata], list[Element]]

_MEDIA = "media"
_MEDIA_ID = "media_id"
_RAW_TABLE = "raw_table"
_LIST_TAGS = (HTMLTags.UL, HTMLTags.OL)
_CELL_TAGS = (HTMLTags.TD, HTMLTags.TH)
_CAPTION = "caption"
# Marks the walk leaves at the ends of texts until they are joined: a blank of the markup, a block edge.
_BLANK = " "
_BLOCK_EDGE = "\n"
_EDGES = _BLANK + _BLOCK_EDGE
# How the text before a part ends: touching it, after a blank, or apart (a block edge, a picture).
_GLUED, _SPACED, _APART = 0, 1, 2
# The markers that open the lines of a merged list, and a bracketed name (a media reference among them).
_LIST_MARKERS = re.compile(r"^[ \t]*(?:-|[0-9]+\.)[ \t]", re.MULTILINE)
_BRACKETED = re.compile(r"\[([^\[\]]*)\]")


def _extra(element: Element, key: str) -> Any:
    # Read the open keys directly: attribute access on the record is the walk's hottest path.
    return (element.metadata.__pydantic_extra__ or {}).get(key)


def _put(element: Element, key: str, value: Any) -> None:
    # Every key written here is an open key of the record, stored where the record keeps them.
    element.metadata.__pydantic_extra__[key] = value  # type: ignore[index]


def _html_tags(element: Element) -> list[str]:
    return _extra(element, ItemDataKeys.HTML_TAGS) or []


def _media(element: Element) -> list[dict[str, Any]]:
    return _extra(element, _MEDIA) or []


def _is_image_element(element: Element) -> bool:
    tags = _html_tags(element)
    return bool(tags) and tags[-1] in HTMLTags.IMAGE_TAGS


class _Blank:
    """A text of white space alone in the markup: it only separates the texts beside it."""


BLANK = _Blank()


def merge_html_elements(content_selector: Any, contents: list[Any], html_head: ElementMetadata) -> list[Any]:
    """The merged output of a container; row and cell records stay records only on their way to a table."""
    tag = tag_name(content_selector)
    handler = _get_handler(tag)
    contents, blank_before, blank_after = _take_blanks(contents)
    if handler not in _RECORD_HANDLERS:
        contents = as_elements(contents)
    merged = handler(content_selector, contents, html_head)
    if tag in INLINE_TAGS:
        # Its blanks at the ends separate what stands beside it in its parent.
        return [*([BLANK] if blank_before else []), *merged, *([BLANK] if blank_after else [])]
    if handler is _handle_other_tag:
        texts = [element for element in merged if _flows(element)]
        if texts:
            _mark_block_edges(texts[0], texts[-1])
    return merged


def _take_blanks(contents: list[Any]) -> tuple[list[Any], bool, bool]:
    """The contents without their blanks, each blank marked on the texts beside it instead; whether a
    blank opens or closes them with no text to mark."""
    if not any(item is BLANK for item in contents):
        return contents, False, False
    kept: list[Any] = []
    blank_before = pending = False
    for item in contents:
        if item is BLANK:
            if not kept:
                blank_before = True
            elif _flows(kept[-1]) and not kept[-1].text[-1].isspace():
                kept[-1].text += _BLANK
            pending = True
            continue
        if pending and _flows(item) and not item.text[0].isspace():
            item.text = _BLANK + item.text
        pending = False
        kept.append(item)
    return kept, blank_before, pending


def _mark_block_edges(first: Element, last: Element) -> None:
    # A mark once at each end: a text deep in blocks is not copied once per block.
    if _flows(first) and not first.text.startswith(_BLOCK_EDGE):
        first.text = _BLOCK_EDGE + first.text
    if _flows(last) and not last.text.endswith(_BLOCK_EDGE):
        last.text = last.text + _BLOCK_EDGE


def _is_text_piece(element: Element) -> bool:
    return bool(element.text) and element.text != "\n" and not _is_image_element(element)


def strip_edges(element: Element) -> Element:
    """The element without the edge marks of the walk, as it leaves it."""
    if element.text != "\n":
        element.text = element.text.strip(_EDGES)
    return element


def _handle_other_tag(content_selector: Any, contents: list[Any], html_head: ElementMetadata) -> list[Any]:
    tag = tag_name(content_selector)
    for element in contents:
        if is_record(element):
            prefix_tag(element, tag)
            continue
        tags = _extra(element, ItemDataKeys.HTML_TAGS)
        if tags is None:
            tags = []
            _put(element, ItemDataKeys.HTML_TAGS, tags)
        tags.insert(0, tag)
    return _join_glued(contents, html_head)


def _flows(element: Any) -> bool:
    """Whether the element is a text that may run into the texts beside it: the walk marks its ends."""
    if is_record(element) or not _is_text_piece(element):
        return False
    tags = _html_tags(element)
    return not tags or tags[-1] not in _SEPARATE_TAGS


def _join_glued(contents: list[Any], html_head: ElementMetadata) -> list[Any]:
    """Texts that touch with no blank or block edge between (Head<em>ing</em>) become one element, which keeps
    the first one's tag path; the list is returned as it is when none touch."""
    joined: list[Any] = []
    run: list[Element] = []
    for element in contents:
        if run and _flows(element) and not element.text[0].isspace() and not run[-1].text[-1].isspace():
            run.append(element)
            continue
        joined += _one_element(run, html_head)
        run = [element] if _flows(element) else []
        if not run:
            joined.append(element)
    joined += _one_element(run, html_head)
    return contents if len(joined) == len(contents) else joined


def _one_element(run: list[Element], html_head: ElementMetadata) -> list[Element]:
    if len(run) < 2:
        return run
    metadata: dict[str, Any] = {}
    for element in run:
        _merge_into(metadata, element)
    metadata[ItemDataKeys.HTML_TAGS] = _html_tags(run[0])
    merged = _element_from("", metadata, html_head)
    merged.text = "".join(element.text for element in run)
    return [merged]


def _is_skipped(element: Element, registered: set[Any]) -> bool:
    """Registers the media a non-image element shows; an image already shown by an earlier element is skipped."""
    media = _media(element)
    if not media:
        return False
    tags = _html_tags(element)
    for item in media:
        media_id = item.get(_MEDIA_ID)
        if tags and tags[-1] not in HTMLTags.IMAGE_TAGS:
            registered.add(media_id)
        elif media_id in registered:
            return True
    return False


def _merge_into(accumulated: dict[str, Any], content: Element) -> None:
    for key, value in content.metadata.model_dump().items():
        if key not in accumulated:
            accumulated[key] = value
            continue
        existing = accumulated[key]
        if isinstance(existing, dict) and isinstance(value, dict):
            existing.update(value)
        elif isinstance(existing, list):
            if isinstance(value, list):
                existing.extend(value)
            else:
                existing.append(value)
        elif isinstance(value, list):
            accumulated[key] = [existing, *value]
        else:
            accumulated[key] = [existing, value]


def _combine_metadata(combined_metadata: dict[str, Any], content: Element) -> dict[str, Any]:
    combined = copy.deepcopy(combined_metadata)
    _merge_into(combined, content)
    return combined


def _strip_parts(parts: list[str]) -> None:
    """Strips the text the parts join to, touching only the whitespace parts at its ends."""
    while parts and not parts[-1].strip():
        parts.pop()
    if parts:
        parts[-1] = parts[-1].rstrip()
    blank = 0
    while blank < len(parts) and not parts[blank].strip():
        blank += 1
    del parts[:blank]
    if parts:
        parts[0] = parts[0].lstrip()


def _element_from(text: str, metadata: dict[str, Any], html_head: ElementMetadata) -> Element:
    metadata.update(html_head.model_dump())
    return Element(text=text.strip(), metadata=ElementMetadata(**metadata))


def _gap(edge: str, apart: bool) -> int:
    if apart or edge == _BLOCK_EDGE:
        return _APART
    return _SPACED if edge.isspace() else _GLUED


def _flatten_elements(contents: list[Element], html_head: ElementMetadata, separator: str = " ") -> Element:
    """One element of the children's texts: inline texts that touch in the markup join as one word, a blank
    between them gives a space, and a block, a picture or a field stands apart by ``separator``."""
    metadata: dict[str, Any] = {}
    parts: list[str] = []
    registered: set[Any] = set()
    gap: int | None = None  # what the last part ends with; None right after a line
    joiners = {_GLUED: "", _SPACED: " ", _APART: separator}
    for element in contents:
        if _is_skipped(element, registered):
            continue
        _merge_into(metadata, element)
        tags = _html_tags(element)
        text = element.text
        if text == "\n":
            _strip_parts(parts)
            parts.append("\n")
            gap = None
        elif tags and tags[-1] in _LIST_TAGS:
            parts += [separator if gap is not None else "", "\n", text.strip(_EDGES), "\n"]
            gap = None
        elif words := text.strip(_EDGES):
            apart = bool(tags) and tags[-1] in _SEPARATE_TAGS
            if gap is not None:
                parts.append(joiners[max(gap, _gap(text[0], apart))])
            parts.append(words)
            gap = _gap(text[-1], apart)
    return _element_from("".join(parts), metadata, html_head)


def _extract_media_elements(
    contents: list[Element], parent_tag: str | None = None, additional_attributes: dict[str, Any] | None = None
) -> list[Element]:
    seen: set[str] = set()
    taken: list[Element] = []
    for element in contents:
        media = _media(element)
        if not _is_image_element(element) or not media:
            continue
        media_id = media[0].get(_MEDIA_ID)
        if media_id and media_id not in seen:
            seen.add(media_id)
            taken.append(element)
    for element in taken:
        if parent_tag:
            _html_tags(element).insert(0, parent_tag)
        for key, value in (additional_attributes or {}).items():
            _put(element, key, value)
    return taken


def _only_media(contents: list[Element]) -> bool:
    """Whether every child carries media and nothing else: a child that holds text besides its
    media (a link around a picture and a caption) is text to keep."""
    return all(_media(element) and not _holds_text(element) for element in contents)


def _holds_text(element: Element) -> bool:
    """Whether the element's text holds more than its media references and list markers."""
    if _is_image_element(element):
        return False
    media_ids = {item.get(_MEDIA_ID) for item in _media(element)}
    text = _BRACKETED.sub(lambda found: "" if found.group(1) in media_ids else found.group(), element.text)
    return bool(_LIST_MARKERS.sub("", text).strip())


def _finish_media(merged: Element, images: list[Element]) -> list[Element]:
    if images:
        _put(merged, _MEDIA, [_media(image)[0] for image in images])
    return [merged, *images]


def _set_tags(element: Element, tag: str | None) -> Element:
    _put(element, ItemDataKeys.HTML_TAGS, [tag])
    return element


def _handle_a(content_selector: Any, contents: list[Element], html_head: ElementMetadata) -> list[Element]:
    if not contents:
        return []
    raw_target = content_selector.attrib.get(ContentDataKeys.HREF) or ""
    target = resolve_relative_url(raw_target, getattr(html_head, "source", "") or "")
    images = _extract_media_elements(contents, HTMLTags.A, {ContentDataKeys.HREF: target})
    if _only_media(contents):
        return images
    merged = _flatten_elements(contents, html_head)
    merged.text = f"[{merged.text}]({target})"
    _put(merged, ContentDataKeys.HREF, target)
    return _finish_media(_set_tags(merged, HTMLTags.A), images)


def _handle_block(tag: str | None, contents: list[Element], html_head: ElementMetadata) -> list[Element]:
    images = _extract_media_elements(contents, tag)
    if _only_media(contents):
        return images
    return _finish_media(_set_tags(_flatten_elements(contents, html_head), tag), images)


def _handle_p(_: Any, contents: list[Element], html_head: ElementMetadata) -> list[Element]:
    if not contents:
        return []
    return _handle_block(HTMLTags.P, contents, html_head)


def _handle_h(content_selector: Any, contents: list[Element], html_head: ElementMetadata) -> list[Element]:
    if not contents:
        return []
    return _handle_block(tag_name(content_selector), contents, html_head)


def _handle_list_item(content_selector: Any, contents: list[Element], html_head: ElementMetadata) -> list[Element]:
    if not contents:
        return []
    tag = tag_name(content_selector)
    merged = _set_tags(_flatten_elements(contents, html_head), tag)
    return _finish_media(merged, _extract_media_elements(contents, tag))


def _indented(text: str, marker: str) -> str:
    first, *rest = text.split("\n")
    padding = " " * (len(marker) + 1)
    return "\n".join([first, *(padding + line for line in rest)])


def _handle_list(content_selector: Any, contents: list[Element], html_head: ElementMetadata) -> list[Element]:
    tag = tag_name(content_selector)
    metadata: dict[str, Any] = {}
    lines: list[str] = []
    counter = 1
    registered: set[Any] = set()
    for child in contents:
        if _is_skipped(child, registered):
            continue
        _merge_into(metadata, child)
        if tag == HTMLTags.UL:
            marker = "-"
        else:
            marker = f"{counter}."
            counter += 1
        child.text = _indented(strip_edges(child).text, marker)
        lines.append(f"{marker} {child.text}\n")
    merged = _set_tags(_element_from("".join(lines), metadata, html_head), tag)
    return _finish_media(merged, _extract_media_elements(contents, tag))


def _handle_table_item(content_selector: Any, contents: list[Element], html_head: ElementMetadata) -> list[Element]:
    tag = tag_name(content_selector)
    attributes = content_selector.attrib
    cell = _set_tags(_flatten_elements(contents, html_head, "\n"), tag)
    for key in (ItemDataKeys.COLSPAN, ItemDataKeys.ROWSPAN):
        if attributes.get(key):
            _put(cell, key, attributes[key])
    images = _extract_media_elements(contents)
    if images:
        _put(cell, _MEDIA, [_media(image)[0] for image in images])
    return [cell, *images]


def _cell_tags(child: Any) -> Any:
    return child.html_tags if is_record(child) else _html_tags(child)


def _handle_table_row(_: Any, contents: list[Any], html_head: ElementMetadata) -> list[Any]:
    if not contents:
        return []
    # A child without a tag path (text standing in the row) is no cell.
    cells = [child for child in contents if _cell_tags(child) and _cell_tags(child)[-1] in _CELL_TAGS]
    images = _extract_media_elements([child for child in contents if not is_record(child)])
    taken = {id(item) for item in (*cells, *images)}
    outside = [child for child in contents if id(child) not in taken and not is_record(child) and child.text.strip()]
    row = [RowRecord(cells, html_head)] if cells else []
    return [*row, *images, *outside]


def _table_element(grid: list[list[str]], html_head: ElementMetadata) -> Element:
    raw_table = [list(row) for row in grid]
    header = grid.pop(0)
    table = Element(text=markdown_pipe_table(grid, headers=header, index=False), metadata=copy_head_metadata(html_head))
    _put(table, ItemDataKeys.HTML_TAGS, [HTMLTags.TABLE])
    _put(table, _RAW_TABLE, raw_table)
    for key in (ItemDataKeys.ROW_ITEM, ItemDataKeys.ROWSPAN, ItemDataKeys.COLSPAN):
        if hasattr(table.metadata, key):
            delattr(table.metadata, key)
    table.structure = HTMLTags.TABLE
    return table


def _stands_in_a_cell(table_selector: Any) -> bool:
    """Whether the table stands in a cell of another, however deep: straight in an inner table or
    in its caption, it is still part of the outer cell's text."""
    if isinstance(table_selector, SelectorList):
        table_selector = table_selector[0]
    return next(table_selector.root.iterancestors(*_CELL_TAGS), None) is not None


def _inner_table(rows: list[Any], html_head: ElementMetadata) -> Element:
    text = inner_table_text([row_texts(row) for row in rows])
    table = Element(text=text, metadata=copy_head_metadata(html_head))
    _put(table, ItemDataKeys.HTML_TAGS, [HTMLTags.TABLE])
    return table


def _outside_cells(others: list[Element]) -> tuple[list[Element], list[Element]]:
    """What stands in the table, its sections or its rows outside every cell, which a browser
    shows before the table, and the rest: the caption, the cells' images and the tables that stand
    straight in it, which keep their place after it."""
    before: list[Element] = []
    rest: list[Element] = []
    for element in others:
        tags = _html_tags(element)
        shown_before = element.text.strip() and not _is_image_element(element) and not {_CAPTION, HTMLTags.TABLE} & set(tags)
        (before if shown_before else rest).append(element)
    return before, rest


def _handle_table(content_selector: Any, contents: list[Any], html_head: ElementMetadata) -> list[Element]:
    table_utils = FlatTableUtils()
    rows, others = table_utils.filter_table(contents)
    before, others = _outside_cells(as_elements(others))
    # Each comes from a part of its own (the caption, a row, a section): none runs into another.
    for element in (*before, *others):
        _mark_block_edges(element, element)
    if _stands_in_a_cell(content_selector):
        # The outer table writes it: its words once, as one line of its cell.
        table, images = add_table_media(_inner_table(rows, html_head), others)
        return [*before, table, *images, *(element for element in others if element not in images)]
    result: list[Element] = list(before)
    for grid in table_utils.generate_tables(rows):
        table, images = add_table_media(_table_element(grid, html_head), others)
        others = [element for element in others if element not in images]
        result += [table, *images]
    return result + others


TAG_HANDLERS: dict[str | None, Handler] = {
    HTMLTags.A: _handle_a,
    HTMLTags.P: _handle_p,
    **{HTMLTags.H[level]: _handle_h for level in range(1, 7)},
    HTMLTags.UL: _handle_list,
    HTMLTags.OL: _handle_list,
    HTMLTags.LI: _handle_list_item,
    HTMLTags.TD: _handle_table_item,
    HTMLTags.TH: _handle_table_item,
    HTMLTags.TR: _handle_table_row,
    HTMLTags.TABLE: _handle_table,
}


_RECORD_HANDLERS = (_handle_other_tag, _handle_table_row, _handle_table)
# Merged elements and leaves that stand apart from the texts beside them, whatever the markup between.
_SEPARATE_TAGS = frozenset(TAG_HANDLERS).difference({HTMLTags.A}).union(LEAF_TAGS)


def _get_handler(tag: str | None) -> Handler:
    return TAG_HANDLERS.get(tag, _handle_other_tag)
