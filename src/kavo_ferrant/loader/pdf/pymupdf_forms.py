"""The values of a page's form fields that MuPDF's drawing of the page does not show, as text blocks.

MuPDF draws each widget's appearance with the page, and makes one for a field that has none where it
can; a viewer shows a field's value in its rectangle. Where MuPDF's drawing shows no text inside a shown
field's rectangle (it made no appearance, or the appearance is empty), or only part of its value (a list
box holding several), the value, or the rest of it, comes here as a block of the page's text dictionary, in Helvetica at the field's font size, after the
page's own blocks (MuPDF draws widgets after the content too). A form that asks the viewer to redraw its
fields (`/NeedAppearances true`, as form fillers that set only the values leave it, beside the empty
appearances) shows each text field's value, not its appearance. A button has no text value; a hidden
widget is not shown.
"""

from __future__ import annotations

import math
from collections.abc import Callable
from typing import Any

import pymupdf

from kavo_ferrant.loader.pdf.pdf_miner_forms import (
    AUTO_FONT_SHARE,
    HIDDEN_WIDGET_FLAGS,
    LINE_SPACING,
    MAX_AUTO_FONT_SIZE,
    VALUE_MARGIN,
)

_VALUE_FONT = "Helvetica"
# The height of the bands that the page's spans are sorted into.
_BAND = 50.0


def with_field_values(page: pymupdf.Page, read_blocks: Callable[[], list[dict[str, Any]]]) -> list[dict[str, Any]]:
    """The blocks that `read_blocks` gives for the page, then those of its fields' values that MuPDF draws not."""
    xrefs = _widget_xrefs(page)
    if not xrefs:
        return read_blocks()
    document = page.parent
    if _redraws_fields(document):
        for xref in xrefs:
            if _inherited(document, xref, "FT") == ("name", "/Tx") and document.xref_get_key(xref, "AP")[0] != "null":
                # In memory only: MuPDF then draws none of it, and the value stands instead.
                document.xref_set_key(xref, "AP", "null")
    blocks = read_blocks()
    return blocks + _field_value_blocks(page, xrefs, blocks)


def _redraws_fields(document: pymupdf.Document) -> bool:
    """Whether the document's form asks the viewer to redraw its fields' appearances."""
    return document.xref_get_key(document.pdf_catalog(), "AcroForm/NeedAppearances") == ("bool", "true")


def _field_value_blocks(page: pymupdf.Page, xrefs: list[int], blocks: list[dict[str, Any]]) -> list[dict[str, Any]]:
    """Text blocks of the shown fields whose value the page's `blocks` do not show inside their rectangles."""
    document = page.parent
    drawn = _DrawnText(blocks)
    values: list[dict[str, Any]] = []
    widgets = _widgets_by_number(page)
    for xref in xrefs:
        if _int_key(document, xref, "F") & HIDDEN_WIDGET_FLAGS:
            continue
        # PyMuPDF takes a widget of no stated type for a button: its type is read from the field itself.
        if _inherited(document, xref, "FT") == ("name", "/Btn"):
            continue
        widget = widgets.get(xref)
        if widget is None:
            continue
        lines = drawn.missing(_value_lines(document, xref, widget), widget.rect)
        if lines:
            values.append(_value_block(lines, widget, len(blocks) + len(values)))
    return values


class _DrawnText:
    """The page's spans by band of height, so that a field looks only at the spans level with it."""

    def __init__(self, blocks: list[dict[str, Any]]) -> None:
        self.bands: dict[int, list[tuple[float, float, str]]] = {}
        for block in blocks:
            for line in block.get("lines", ()):
                for span in line["spans"]:
                    x0, y0, x1, y1 = span["bbox"]
                    x, y = (x0 + x1) / 2, (y0 + y1) / 2
                    self.bands.setdefault(math.floor(y / _BAND), []).append((x, y, span["text"]))

    def missing(self, lines: list[str], rect: pymupdf.Rect) -> list[str]:
        """The lines of a value that the spans whose centres lie inside `rect` do not hold."""
        inside = "".join(
            text
            for band in range(math.floor(rect.y0 / _BAND), math.floor(rect.y1 / _BAND) + 1)
            for x, y, text in self.bands.get(band, ())
            if rect.x0 <= x <= rect.x1 and rect.y0 <= y <= rect.y1
        )
        shown = _squeezed(inside)
        missing = [line for line in lines if _squeezed(line) not in shown]
        # A rectangle that shows other text than the value shows what a viewer shows (a formatted number, an
        # export value's display text, an appearance older than the value): nothing is added to it. One that
        # shows part of the value (a list box drawn with its first choice only) gets the rest.
        if shown and len(missing) == len(lines):
            return []
        return missing


def _squeezed(text: str) -> str:
    return "".join(text.split())


def _widgets_by_number(page: pymupdf.Page) -> dict[int, pymupdf.Widget]:
    """The page's widgets, in one walk of its list: PyMuPDF finds each by its number with a walk of its own."""
    widgets: dict[int, pymupdf.Widget] = {}
    widget = page.first_widget
    while widget is not None:
        widgets[widget.xref] = widget
        widget = widget.next
    return widgets


def _widget_xrefs(page: pymupdf.Page) -> list[int]:
    return [xref for xref, kind, _ in page.annot_xrefs() if kind == pymupdf.PDF_ANNOT_WIDGET]


def _inherited(document: pymupdf.Document, xref: int, key: str) -> tuple[str, str]:
    """A field attribute of the widget, its own or handed down by its parent fields."""
    seen: set[int] = set()
    while xref and xref not in seen:
        seen.add(xref)
        found = document.xref_get_key(xref, key)
        if found[0] != "null":
            return found
        kind, parent = document.xref_get_key(xref, "Parent")
        xref = int(parent.split()[0]) if kind == "xref" else 0
    return "null", "null"


def _int_key(document: pymupdf.Document, xref: int, key: str) -> int:
    kind, value = document.xref_get_key(xref, key)
    return int(value) if kind == "int" else 0


def _value_lines(document: pymupdf.Document, xref: int, widget: pymupdf.Widget) -> list[str]:
    """The value's lines; for a list box holding several values, one line each."""
    values: Any = widget.field_value
    if _inherited(document, xref, "V")[0] == "array" and widget.choice_values:
        values = _chosen(_inherited(document, xref, "V")[1], widget.choice_values)
    if not isinstance(values, (list, tuple)):
        values = [values]
    return [line for value in values if isinstance(value, str) for line in value.splitlines() if line.strip()]


def _chosen(array: str, choices: list[Any]) -> list[str]:
    """The shown texts of the choices that the field's array of values names, in the order of the choices."""
    pairs = [tuple(choice) if isinstance(choice, (list, tuple)) else (choice, choice) for choice in choices]
    return [shown for exported, shown in pairs if pymupdf.get_pdf_str(exported) in array]


def _value_block(lines: list[str], widget: pymupdf.Widget, number: int) -> dict[str, Any]:
    rect = widget.rect
    size = widget.text_fontsize or min(MAX_AUTO_FONT_SIZE, AUTO_FONT_SHARE * rect.height)
    if len(lines) == 1:
        top = rect.y0 + (rect.height - size) / 2
    else:
        top = rect.y0 + VALUE_MARGIN
    left = rect.x0 + VALUE_MARGIN
    block_lines = []
    for line in lines:
        width = pymupdf.get_text_length(line, fontname="helv", fontsize=size)
        bbox = (left, top, left + width, top + size)
        span = {"text": line, "bbox": bbox, "size": size, "font": _VALUE_FONT, "color": 0, "flags": 0,
                "origin": (left, top + size * 0.8)}
        block_lines.append({"spans": [span], "bbox": bbox, "wmode": 0, "dir": (1.0, 0.0)})
        top += size * LINE_SPACING
    x0 = min(line["bbox"][0] for line in block_lines)
    x1 = max(line["bbox"][2] for line in block_lines)
    bbox = (x0, block_lines[0]["bbox"][1], x1, block_lines[-1]["bbox"][3])
    return {"number": number, "type": 0, "bbox": bbox, "lines": block_lines}
