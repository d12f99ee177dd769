"""Walks the nested HTML tree into flat elements that keep the tree's shape in metadata keys."""

from __future__ import annotations

import copy
import uuid
from collections.abc import Iterator
from typing import Any

from kavo_core.logging import LoggerManager

from kavo_ferrant.loader.html.utils.table_utils import format_row, format_separator, render_table_sections
from kavo_ferrant.model.element import PARAGRAPH, TABLE, TITLE, Element
from kavo_ferrant.parser.html.nested.nested_element import NestedElement
from kavo_ferrant.utils import html_constants
from kavo_ferrant.utils.html_constants import (
    FORMATTING_TAGS,
    SPACING,
    ContentDataKeys,
    ErrorMessage,
    HTMLTags,
    ItemDataKeys,
    MetaDataKeys,
    Structure,
    TableConstants,
)

_LIST_NUMBER = "list_number"
_LIST_TAGS = (HTMLTags.UL, HTMLTags.OL)
ChildVisit = tuple[dict[str, Any], NestedElement]


class NestingLimitError(ValueError):
    """The tree nests deeper than the processor follows."""


def _get(data: NestedElement, key: str) -> Any:
    return getattr(data.metadata, key, None)


def _has(data: NestedElement, key: str) -> bool:
    return _get(data, key) is not None


def _set(data: NestedElement, key: str, value: Any) -> None:
    setattr(data.metadata, key, value)


def _delete(data: NestedElement, key: str) -> None:
    if hasattr(data.metadata, key):
        delattr(data.metadata, key)


def _append(data: NestedElement, key: str, value: Any) -> None:
    values = _get(data, key)
    if values is None:
        _set(data, key, [value])
    else:
        values.append(value)


class HTMLJsonProcessor:
    def __init__(self) -> None:
        self.logger = LoggerManager().get_logger(self.__class__.__name__)
        self.element_id = 1
        self.processor_result: list[Element] = []

    def process_item(self, item: list[dict[str, Any]]) -> list[Element]:
        failed: list[Element] = []
        try:
            self.element_id = 1
            self.processor_result = []
            self.add_title_element(item)
            first_element_metadata = item[0].get(MetaDataKeys.METADATA)
            for node in item:
                record = NestedElement(text="", structure="", metadata=first_element_metadata)
                self.extract_data(node, record)
            return self.processor_result
        except NestingLimitError:
            raise
        except Exception:
            source = item[0][MetaDataKeys.METADATA][MetaDataKeys.SOURCE]
            self.logger.error(f"{ErrorMessage.ERROR_FAILED_TO_PROCESS_ITEM} {source}", exc_info=True)
            return failed

    def add_title_element(self, item: list[dict[str, Any]]) -> None:
        try:
            metadata = item[0][MetaDataKeys.METADATA]
            record = NestedElement(text=metadata[MetaDataKeys.TITLE], structure=TITLE, metadata=metadata)
            self.add_result(record)
        except Exception:
            self.logger.info("Failed to add title element")

    def extract_data(self, current: dict[str, Any], data: NestedElement) -> None:
        """Visits a node and its subtree depth first, with an explicit stack of the open containers."""
        limit = html_constants.MAX_NESTING_DEPTH
        open_containers: list[Iterator[ChildVisit]] = []
        visit: ChildVisit | None = (current, data)
        while True:
            if visit is not None:
                children = self._dispatch(*visit)
                if children is not None:
                    if len(open_containers) >= limit:
                        raise NestingLimitError(html_constants.nesting_limit_message(limit))
                    open_containers.append(children)
            if not open_containers:
                return
            visit = next(open_containers[-1], None)
            if visit is None:
                open_containers.pop()

    def _dispatch(self, current: dict[str, Any], data: NestedElement) -> Iterator[ChildVisit] | None:
        """Handles a leaf node at once; for a container, applies its tag and returns its children's visits."""
        tag = current[ContentDataKeys.TAG]
        if tag == HTMLTags.TABLE:
            self.handle_table_data(current, data)
        elif tag in HTMLTags.MEDIA_TAGS:
            self.handle_media_data(current, data)
        elif isinstance(current.get(ContentDataKeys.CONTENT), str):
            self.handle_string_content(current, data)
        else:
            record, args = self.handle_current_tag(current, data)
            return self._child_visits(current, record, args)
        return None

    def handle_table_data(self, current: dict[str, Any], data: NestedElement) -> None:
        for record in self.handle_table(current, data):
            self.add_result(record)

    def handle_media_data(self, current: dict[str, Any], data: NestedElement) -> None:
        self.add_result(self.add_index(self.add_link(self.handle_media(current, data))))

    def handle_string_content(self, current: dict[str, Any], data: NestedElement) -> None:
        if not data.structure:
            data.structure = PARAGRAPH
        data.text = current[ContentDataKeys.CONTENT]
        self.add_result(self.add_index(self.add_link(data)))

    def handle_other_cases(self, current: dict[str, Any], data: NestedElement) -> None:
        record, args = self.handle_current_tag(current, data)
        self.handle_content(current, record, args)

    def handle_current_tag(self, current: dict[str, Any], data: NestedElement) -> tuple[NestedElement, dict[str, Any]]:
        args: dict[str, Any] = {}
        tag = current[ContentDataKeys.TAG]
        structure = Structure.get_structure(tag)
        if structure and not data.structure:
            data.structure = structure
        elif tag in _LIST_TAGS:
            _append(data, ItemDataKeys.LIST_TYPE, tag)
            _append(data, ItemDataKeys.GROUP_ID, str(uuid.uuid4()))
            args[_LIST_NUMBER] = 1
        elif tag == HTMLTags.P and len(current[ContentDataKeys.CONTENT]) > 1:
            _append(data, ItemDataKeys.GROUP_ID, str(uuid.uuid4()))
        elif tag == HTMLTags.A:
            _set(data, ItemDataKeys.LINK, current.get(ContentDataKeys.HREF))
        return data, args

    def handle_content(self, current: dict[str, Any], data: NestedElement, args: dict[str, Any]) -> None:
        for child, item_data in self._child_visits(current, data, args):
            self.extract_data(child, item_data)

    def _child_visits(
        self, current: dict[str, Any], data: NestedElement, args: dict[str, Any]
    ) -> Iterator[ChildVisit]:
        tag = current[ContentDataKeys.TAG]
        children = current[ContentDataKeys.CONTENT]
        for idx, child in enumerate(children):
            item_data = copy.deepcopy(data)
            child_tag = child.get(ContentDataKeys.TAG)
            if args.get(_LIST_NUMBER) is not None:
                if child_tag == HTMLTags.LI:
                    _append(item_data, ItemDataKeys.INDEX, args[_LIST_NUMBER])
                    args[_LIST_NUMBER] += 1
                else:
                    _set(item_data, ItemDataKeys.COMBINE_PREV, True)
            if child_tag == HTMLTags.BR:
                continue
            if idx == 0 and tag == HTMLTags.LI:
                _set(item_data, ItemDataKeys.IS_LIST_FIRST_ITEM, True)
            if tag in (HTMLTags.LI, HTMLTags.P) and idx != 0:
                _set(item_data, ItemDataKeys.COMBINE_PREV, True)
            if idx != 0 and _has(item_data, ItemDataKeys.IS_LIST_FIRST_ITEM):
                _delete(item_data, ItemDataKeys.IS_LIST_FIRST_ITEM)
                _set(item_data, ItemDataKeys.COMBINE_PREV, True)
            if child_tag in FORMATTING_TAGS:
                _append(item_data, ItemDataKeys.FORMATS, child_tag)
            if idx > 0 and children[idx - 1].get(ContentDataKeys.TAG) == HTMLTags.BR:
                self._after_line_break(item_data)
            yield child, item_data

    @staticmethod
    def _after_line_break(item_data: NestedElement) -> None:
        if _has(item_data, ItemDataKeys.LIST_TYPE):
            _set(item_data, ItemDataKeys.LINE_BREAK, True)
        elif _get(item_data, ItemDataKeys.GROUP_ID):
            _get(item_data, ItemDataKeys.GROUP_ID).pop()
        elif hasattr(item_data.metadata, ItemDataKeys.COMBINE_PREV):
            _delete(item_data, ItemDataKeys.COMBINE_PREV)

    def handle_media(self, current: dict[str, Any], data: NestedElement) -> NestedElement:
        alt = ""
        source = current.get(ContentDataKeys.SRC)
        tag = current[ContentDataKeys.TAG]
        data.structure = Structure.get_structure(tag) or PARAGRAPH
        if ContentDataKeys.ALT in current:
            alt = f"[alt {current[ContentDataKeys.ALT]}]"
        if tag == HTMLTags.SVG:
            source = current.get(ContentDataKeys.CONTENT)
        elif tag in (HTMLTags.AUDIO, HTMLTags.VIDEO) and current.get(ContentDataKeys.CONTENT) is not None:
            source = current[ContentDataKeys.CONTENT][0].get(ContentDataKeys.SRC)
        if source is None:
            source = ErrorMessage.ERROR_UNKNOWN_SOURCE
        data.text = f"{alt}({source})"
        return data

    def add_link(self, data: NestedElement) -> NestedElement:
        link = _get(data, ItemDataKeys.LINK)
        if link is not None:
            data.text = f"[{data.text}]({link})"
        return data

    def add_index(self, data: NestedElement) -> NestedElement:
        index = _get(data, ItemDataKeys.INDEX)
        list_type = _get(data, ItemDataKeys.LIST_TYPE)
        if index is not None and list_type is not None and _has(data, ItemDataKeys.IS_LIST_FIRST_ITEM):
            marker = SPACING * (len(index) - 1)
            marker += f"{index[-1]}." if list_type[-1] == HTMLTags.OL else "-"
            data.text = f"{marker} {data.text}"
        return data

    def add_result(self, data: NestedElement) -> None:
        if _has(data, ItemDataKeys.COMBINE_PREV):
            _set(data, ItemDataKeys.PARENT_ID, self.element_id - 1)
            _delete(data, ItemDataKeys.COMBINE_PREV)
        if _has(data, ItemDataKeys.LINE_BREAK):
            _delete(data, ItemDataKeys.LINE_BREAK)
            data.text = "\n" + data.text
        data.element_id = self.element_id
        self.element_id += 1
        self.processor_result.append(data.to_element())

    def handle_table(self, current: dict[str, Any], data: NestedElement) -> list[NestedElement]:
        data.structure = TABLE
        table = current[ContentDataKeys.CONTENT][0]
        if not table[TableConstants.TABLE_META_KEY]:
            # A table whose grid failed yields no element; the rest of the page still does.
            return []
        texts = render_table_sections(table, self.print_row, self.print_table_separator)
        sections = []
        for text in texts[:-1]:
            section = copy.deepcopy(data)
            section.text = text
            sections.append(section)
        data.text = texts[-1]
        return [*sections, data]

    def print_row(self, row: list[str], col_size: list[int] | None = None) -> str:
        return format_row(row, col_size)

    def print_table_separator(self, row: list[int]) -> str:
        return format_separator(row)
