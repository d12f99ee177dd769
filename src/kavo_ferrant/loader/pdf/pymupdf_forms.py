"""The values of a page's form fields that MuPDF's drawing of the page does not show, as text blocks.

MuPDF draws each widget's appearance with the page, and makes one for a field that has none where it
can. Where the widget's own drawing does not show its value (see `form_field_display`), the value, or the
rest of it, comes here as a block of the page's text dictionary, in Helvetica at the field's font size,
after the page's own blocks (MuPDF draws widgets after the content too). A form that asks the viewer to
redraw its text fields has their appearances dropped, and a combo box that MuPDF draws itself has its
value's display text put in place of its export value (MuPDF draws the value as it stands), in memory,
before the page is read; MuPDF then draws the page's widgets anew. The fields are
read from the file's objects, not through PyMuPDF's widgets, which refuse a field whose default
appearance they cannot parse: a field that cannot be read costs its own value, with a warning naming the
file, and the page is read.
"""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

import pymupdf
from pymupdf import mupdf

from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.loader.pdf.form_field_display import (
    BASELINE_SHARE,
    HIDDEN_WIDGET_FLAGS,
    VALUE_MARGIN,
    is_list_box,
    line_tops,
    lines_to_add,
    redraws_fields,
    shown_values,
    value_font_size,
    warn_of_unread_fields,
)
from kavo_ferrant.utils.source_in_messages import current_source

_VALUE_FONT = "Helvetica"


def with_field_values(page: pymupdf.Page, read_blocks: Callable[[], list[dict[str, Any]]]) -> list[dict[str, Any]]:
    """The blocks that `read_blocks` gives for the page, then those of its fields' values that MuPDF draws not."""
    widgets = _widgets(page)
    if not widgets:
        return read_blocks()
    failed: set[int] = set()
    redraws = _redraws_fields(page)
    changed = False
    for index, widget in enumerate(widgets):
        try:
            changed |= _prepare_drawing(mupdf.pdf_annot_obj(widget), redraws)
        except (BaseFerrantError, MemoryError):
            raise
        except Exception:  # a damaged field costs its own text, not the page's
            failed.add(index)
    if changed:
        # A change to any widget drops the appearances MuPDF made for all of them: they are made anew.
        mupdf.pdf_update_page(mupdf.pdf_page_from_fz_page(page.this))
    blocks = read_blocks()
    values: list[dict[str, Any]] = []
    for index, widget in enumerate(widgets):
        if index in failed:
            continue
        try:
            block = _value_block(page, widget, len(blocks) + len(values))
        except (BaseFerrantError, MemoryError):
            raise
        except Exception:
            failed.add(index)
            continue
        if block is not None:
            values.append(block)
    if failed:
        warn_of_unread_fields(current_source() or page.parent.name, len(failed), page.number + 1)
    return blocks + values


def _prepare_drawing(obj: mupdf.PdfObj, redraws: bool) -> bool:
    """Make the widget's drawing show what a viewer shows; whether it was changed."""
    appearance = mupdf.pdf_dict_get(obj, _name("AP"))
    if mupdf.pdf_is_null(appearance):
        kind = _field_type(obj)
        if kind != "Ch" or is_list_box(kind, _field_flags(obj)):
            return False
        value = mupdf.pdf_dict_get_inheritable(obj, _name("V"))
        shown = _values(obj)
        if not mupdf.pdf_is_string(value) or len(shown) != 1 or shown[0] == mupdf.pdf_to_text_string(value):
            return False
        mupdf.pdf_dict_put(obj, _name("V"), mupdf.pdf_new_text_string(shown[0]))
        return True
    if redraws and _field_type(obj) == "Tx":
        # MuPDF then draws none of it, and the value stands instead.
        mupdf.pdf_dict_del(obj, _name("AP"))
        return True
    return False


def _name(text: str) -> mupdf.PdfObj:
    return mupdf.pdf_new_name(text)


def _widgets(page: pymupdf.Page) -> list[mupdf.PdfAnnot]:
    """The page's widgets, in one walk of MuPDF's list of them."""
    found: list[mupdf.PdfAnnot] = []
    if not any(kind == pymupdf.PDF_ANNOT_WIDGET for _, kind, _ in page.annot_xrefs()):
        return found
    pdf_page = mupdf.pdf_page_from_fz_page(page.this)
    widget = mupdf.pdf_first_widget(pdf_page)
    while widget.m_internal:
        found.append(widget)
        widget = mupdf.pdf_next_widget(widget)
    return found


def _redraws_fields(page: pymupdf.Page) -> bool:
    """Whether the document's form asks the viewer to redraw its fields' appearances."""
    document = mupdf.pdf_document_from_fz_document(page.parent.this)
    flag = mupdf.pdf_dict_getl(mupdf.pdf_trailer(document), _name("Root"), _name("AcroForm"), _name("NeedAppearances"))
    return redraws_fields(bool(mupdf.pdf_to_bool(flag)) if mupdf.pdf_is_bool(flag) else None)


def _field_type(obj: mupdf.PdfObj) -> str:
    """The field's type as the field states it, its own or handed down by its parent fields."""
    kind = mupdf.pdf_dict_get_inheritable(obj, _name("FT"))
    return mupdf.pdf_to_name(kind) if mupdf.pdf_is_name(kind) else ""


def _field_flags(obj: mupdf.PdfObj) -> int:
    """The field's flags, its own or handed down by its parent fields."""
    return mupdf.pdf_to_int(mupdf.pdf_dict_get_inheritable(obj, _name("Ff")))


def _value_block(page: pymupdf.Page, widget: mupdf.PdfAnnot, number: int) -> dict[str, Any] | None:
    """The text block of what the widget's drawing does not show of its value, or none."""
    obj = mupdf.pdf_annot_obj(widget)
    # PyMuPDF takes a widget of no stated type for a button: the type is read from the field itself.
    if mupdf.pdf_dict_get_int(obj, _name("F")) & HIDDEN_WIDGET_FLAGS or _field_type(obj) == "Btn":
        return None
    lines = _values(obj)
    if not lines:
        return None
    drawn = _drawn_text(page, widget)
    missing = lines_to_add(lines, drawn, is_list_box(_field_type(obj), _field_flags(obj)))
    if not missing:
        return None
    rect = pymupdf.Rect(mupdf.pdf_bound_annot(widget)) * page.derotation_matrix
    size = value_font_size(_default_appearance(obj), rect.height)
    return _text_block(missing, rect, size, line_tops(len(missing), rect.height, size, bool(drawn.strip())), number)


def _values(obj: mupdf.PdfObj) -> list[str]:
    """The field's values as a viewer shows them: a choice's display text in place of its export value."""
    value = mupdf.pdf_dict_get_inheritable(obj, _name("V"))
    items = _array(value) if mupdf.pdf_is_array(value) else [value]
    options = [
        [_string(item) for item in _array(option)] if mupdf.pdf_is_array(option) else _string(option)
        for option in _array(mupdf.pdf_dict_get_inheritable(obj, _name("Opt")))
    ]
    return shown_values((_string(item) for item in items), options)


def _array(obj: mupdf.PdfObj) -> list[mupdf.PdfObj]:
    return [mupdf.pdf_array_get(obj, index) for index in range(mupdf.pdf_array_len(obj))] if mupdf.pdf_is_array(obj) else []


def _string(obj: mupdf.PdfObj) -> str | None:
    return mupdf.pdf_to_text_string(obj) if mupdf.pdf_is_string(obj) else None


def _default_appearance(obj: mupdf.PdfObj) -> str | None:
    """The field's default appearance, its own, its parents' or the form's."""
    appearance = mupdf.pdf_dict_get_inheritable(obj, _name("DA"))
    if not mupdf.pdf_is_string(appearance):
        document = mupdf.pdf_get_bound_document(obj)
        appearance = mupdf.pdf_dict_getl(mupdf.pdf_trailer(document), _name("Root"), _name("AcroForm"), _name("DA"))
    return _string(appearance)


def _drawn_text(page: pymupdf.Page, widget: mupdf.PdfAnnot) -> str:
    """The text that MuPDF's drawing of the widget shows."""
    text_page = pymupdf.TextPage(mupdf.FzStextPage(widget, mupdf.FzStextOptions(0)))
    text_page.parent = page
    return text_page.extractText()


def _text_block(lines: list[str], rect: pymupdf.Rect, size: float, tops: list[float], number: int) -> dict[str, Any]:
    left = rect.x0 + VALUE_MARGIN
    block_lines = []
    for line, offset in zip(lines, tops):
        top = rect.y0 + offset
        width = pymupdf.get_text_length(line, fontname="helv", fontsize=size)
        bbox = (left, top, left + width, top + size)
        span = {"text": line, "bbox": bbox, "size": size, "font": _VALUE_FONT, "color": 0, "flags": 0,
                "origin": (left, top + size * BASELINE_SHARE)}
        block_lines.append({"spans": [span], "bbox": bbox, "wmode": 0, "dir": (1.0, 0.0)})
    x0 = min(line["bbox"][0] for line in block_lines)
    x1 = max(line["bbox"][2] for line in block_lines)
    bbox = (x0, block_lines[0]["bbox"][1], x1, block_lines[-1]["bbox"][3])
    return {"number": number, "type": 0, "bbox": bbox, "lines": block_lines}
