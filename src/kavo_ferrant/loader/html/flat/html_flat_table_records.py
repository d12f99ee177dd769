"""Light records of table rows and cells for the flat walk, turned into elements only where they leave a table.

A table holds one record per cell until it closes; a full element per cell costs a hundred times the
cell's markup, so rows and cells travel as these records and become elements only when something other
than a row, a table or a tag-prefixing container receives them.
"""

from __future__ import annotations

from typing import Any

from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.html_constants import ContentDataKeys, HTMLTags, ItemDataKeys

_CELL_TAGS = (HTMLTags.TD, HTMLTags.TH)
_ROW_TAGS = (HTMLTags.TR,)
_NO_SPANS = (None, None)


_CELL_TAG_PATHS = {tag: (tag,) for tag in _CELL_TAGS}


class CellRecord:
    """A cell of text only; its attribute names are the metadata keys the table reads."""

    __slots__ = ("text", "html_tags", "rowspan", "colspan", "head")

    def __init__(self, text: str, tag: str, attributes: Any, head: ElementMetadata) -> None:
        self.text = text
        self.html_tags: list[str] | tuple[str, ...] = _CELL_TAG_PATHS[tag]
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
    """A table row: its cells (records or elements)."""

    __slots__ = ("html_tags", "row_item", "head")

    def __init__(self, cells: list[Any], head: ElementMetadata) -> None:
        self.html_tags: list[str] | tuple[str, ...] = _ROW_TAGS
        self.row_item = cells
        self.head = head

    text = ""

    @property
    def metadata(self) -> RowRecord:
        return self

    def to_elements(self) -> list[Element]:
        """A row that leaves without a table (a stray row, a page that is only rows) reads as its cells."""
        cells = [as_element(cell) for cell in self.row_item]
        for cell in cells:
            extra = cell.metadata.__pydantic_extra__
            extra[ItemDataKeys.HTML_TAGS] = [*self.html_tags, *extra.get(ItemDataKeys.HTML_TAGS, [])]  # type: ignore[index, union-attr]
        return cells


class TextRow(RowRecord):
    """A row of text cells kept as plain lists: the table reads these; cell records are made only on demand.

    Tags and spans are kept only when some cell differs from a plain data cell.
    """

    __slots__ = ("cell_texts", "_tags", "_spans")

    def __init__(
        self, texts: list[str], tags: list[str] | None, spans: list[tuple[Any, Any]] | None, head: ElementMetadata
    ) -> None:
        self.html_tags = _ROW_TAGS
        self.head = head
        self.cell_texts = texts
        self._tags = tags
        self._spans = spans

    @property
    def cell_tags(self) -> list[str]:
        return self._tags if self._tags is not None else [HTMLTags.TD] * len(self.cell_texts)

    @property
    def cell_spans(self) -> list[tuple[Any, Any]]:
        return self._spans if self._spans is not None else [_NO_SPANS] * len(self.cell_texts)

    @property  # type: ignore[override]
    def row_item(self) -> list[CellRecord]:
        return [
            CellRecord(text, tag, {ItemDataKeys.ROWSPAN: rowspan, ItemDataKeys.COLSPAN: colspan}, self.head)
            for text, tag, (rowspan, colspan) in zip(self.cell_texts, self.cell_tags, self.cell_spans, strict=True)
        ]


def is_record(item: Any) -> bool:
    return isinstance(item, (CellRecord, RowRecord))


def as_element(item: Any) -> Element:
    return item.to_element() if isinstance(item, CellRecord) else item


def as_elements(items: list[Any]) -> list[Element]:
    if not any(isinstance(item, (CellRecord, RowRecord)) for item in items):
        return items
    elements: list[Element] = []
    for item in items:
        if isinstance(item, RowRecord):
            elements += item.to_elements()
        else:
            elements.append(as_element(item))
    return elements


def prefix_tag(record: CellRecord | RowRecord, tag: str | None) -> None:
    record.html_tags = [tag, *record.html_tags]  # type: ignore[list-item]


def _is_removed(node: Any, removed_components: RemovedComponents | None) -> bool:
    return RemovedComponents.is_removed_component(node.tag, node.get(ContentDataKeys.CLASS), removed_components)


def text_cell(node: Any, head: ElementMetadata) -> CellRecord | None:
    """The record of a cell holding text alone (no element or comment inside), else None."""
    if node.tag not in _CELL_TAGS or len(node):
        return None
    return CellRecord(StringUtils.clean_text(node.text), node.tag, node.attrib, head)


def _spans(node: Any) -> tuple[Any, Any]:
    rowspan = node.get(ItemDataKeys.ROWSPAN) or None
    colspan = node.get(ItemDataKeys.COLSPAN) or None
    return _NO_SPANS if rowspan is None and colspan is None else (rowspan, colspan)


def text_row(node: Any, head: ElementMetadata, removed_components: RemovedComponents | None) -> TextRow | None:
    """The record of a row whose cells all hold text alone, with nothing but blanks and comments between them."""
    if node.tag != HTMLTags.TR or StringUtils.clean_text(node.text):
        return None
    texts: list[str] = []
    tags: list[str] = []
    spans: list[tuple[Any, Any]] = []
    for child in node:
        if StringUtils.clean_text(child.tail):
            return None
        tag = child.tag
        if not isinstance(tag, str):
            continue
        if tag not in _CELL_TAGS or len(child):
            return None
        if not _is_removed(child, removed_components):
            texts.append(StringUtils.clean_text(child.text))
            tags.append(_CELL_TAG_PATHS[tag][0])
            spans.append(_spans(child))
    if not texts:
        return None
    plain_tags = all(tag == HTMLTags.TD for tag in tags)
    plain_spans = all(pair is _NO_SPANS for pair in spans)
    return TextRow(texts, None if plain_tags else tags, None if plain_spans else spans, head)
