"""Light records of table rows and cells for the flat walk, turned into elements only where they leave a table.

A table holds one record per cell until it closes; a full element per cell costs a hundred times the
cell's markup, so rows and cells travel as these records and become elements only when something other
than a row, a table or a tag-prefixing container receives them.
"""

from __future__ import annotations

from typing import Any

from kavo_ferrant.loader.html.utils.html_utils import copy_head_metadata
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.html_constants import ContentDataKeys, HTMLTags, ItemDataKeys

_CELL_TAGS = (HTMLTags.TD, HTMLTags.TH)


class CellRecord:
    """A cell of text only; its attribute names are the metadata keys the table reads."""

    __slots__ = ("text", "html_tags", "rowspan", "colspan", "head")

    def __init__(self, text: str, tag: str, attributes: Any, head: ElementMetadata) -> None:
        self.text = text
        self.html_tags: list[str] | tuple[str, ...] = (tag,)
        self.rowspan = attributes.get(ItemDataKeys.ROWSPAN) or None
        self.colspan = attributes.get(ItemDataKeys.COLSPAN) or None
        self.head = head

    @property
    def metadata(self) -> CellRecord:
        return self

    def to_element(self) -> Element:
        metadata = self.head.model_dump()
        cell = Element(text=self.text, metadata=ElementMetadata(**metadata))
        extra = cell.metadata.__pydantic_extra__
        extra[ItemDataKeys.HTML_TAGS] = list(self.html_tags)  # type: ignore[index]
        for key, value in ((ItemDataKeys.COLSPAN, self.colspan), (ItemDataKeys.ROWSPAN, self.rowspan)):
            if value:
                extra[key] = value  # type: ignore[index]
        return cell


class RowRecord:
    """A table row: its cells (records or elements) and the media of the images standing in it."""

    __slots__ = ("html_tags", "row_item", "media", "head")

    def __init__(self, cells: list[Any], media: list[dict[str, Any]] | None, head: ElementMetadata) -> None:
        self.html_tags: list[str] | tuple[str, ...] = (HTMLTags.TR,)
        self.row_item = cells
        self.media = media
        self.head = head

    text = ""

    @property
    def metadata(self) -> RowRecord:
        return self

    def to_element(self) -> Element:
        row = Element(text="", metadata=copy_head_metadata(self.head))
        extra = row.metadata.__pydantic_extra__
        extra[ItemDataKeys.HTML_TAGS] = list(self.html_tags)  # type: ignore[index]
        extra[ItemDataKeys.ROW_ITEM] = [as_element(cell) for cell in self.row_item]  # type: ignore[index]
        if self.media:
            extra["media"] = self.media  # type: ignore[index]
        return row


def is_record(item: Any) -> bool:
    return isinstance(item, (CellRecord, RowRecord))


def as_element(item: Any) -> Element:
    return item.to_element() if isinstance(item, (CellRecord, RowRecord)) else item


def as_elements(items: list[Any]) -> list[Element]:
    if not any(isinstance(item, (CellRecord, RowRecord)) for item in items):
        return items
    return [as_element(item) for item in items]


def prefix_tag(record: CellRecord | RowRecord, tag: str | None) -> None:
    record.html_tags = [tag, *record.html_tags]  # type: ignore[list-item]


def _is_removed(node: Any, removed_components: RemovedComponents | None) -> bool:
    return RemovedComponents.is_removed_component(node.tag, node.get(ContentDataKeys.CLASS), removed_components)


def text_cell(node: Any, head: ElementMetadata) -> CellRecord | None:
    """The record of a cell holding text alone (no element or comment inside), else None."""
    if node.tag not in _CELL_TAGS or len(node):
        return None
    return CellRecord(StringUtils.clean_text(node.text), node.tag, node.attrib, head)


def text_row(node: Any, head: ElementMetadata, removed_components: RemovedComponents | None) -> RowRecord | None:
    """The record of a row whose cells all hold text alone, with nothing but blanks and comments between them."""
    if node.tag != HTMLTags.TR or StringUtils.clean_text(node.text):
        return None
    cells: list[Any] = []
    for child in node:
        if StringUtils.clean_text(child.tail):
            return None
        if not isinstance(child.tag, str):
            continue
        cell = text_cell(child, head)
        if cell is None:
            return None
        if not _is_removed(child, removed_components):
            cells.append(cell)
    return RowRecord(cells, None, head) if cells else None
