"""pdfminer's pages with the text of their form fields, as a viewer shows them.

A form field's text stands in its widget annotation, not in the page's content: the viewer draws the
widget's normal appearance (a form XObject) at the widget's rectangle. pdfminer reads only the page's
content, so a filled form reads as nothing. Here each page's shown widgets are drawn after its content,
each appearance as a figure at its rectangle (so its text forms containers of its own, ordered among the
page's), and the value, or the part of it, that `form_field_display` finds the appearance not showing as
lines of text in the rectangle.
"""

from __future__ import annotations

from collections.abc import Iterator
from contextlib import contextmanager
from typing import Any

from pdfminer.converter import PDFPageAggregator
from pdfminer.layout import LAParams, LTChar, LTLayoutContainer, LTPage
from pdfminer.pdfcolor import PREDEFINED_COLORSPACE
from pdfminer.pdffont import PDFType1Font
from pdfminer.pdfinterp import PDFGraphicState, PDFPageInterpreter, PDFResourceManager, PDFTextState
from pdfminer.pdfdocument import PDFDocument
from pdfminer.pdfpage import PDFPage
from pdfminer.pdfparser import PDFParser
from pdfminer.pdftypes import PDFStream, resolve1
from pdfminer.psparser import LIT, PSLiteral
from pdfminer.utils import Matrix, apply_matrix_pt, decode_text, mult_matrix

from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.pdf.pdf_miner_layout import items_within
from kavo_ferrant.loader.pdf.form_field_display import (
    BASELINE_SHARE,
    HIDDEN_WIDGET_FLAGS,
    VALUE_MARGIN,
    drawn_by_viewer,
    is_list_box,
    line_tops,
    lines_to_add,
    redraws_fields,
    shown_values,
    value_font_size,
    warn_of_unread_fields,
)

_WIDGET = LIT("Widget")
_BUTTON = LIT("Btn")
_TEXT = LIT("Tx")
# Field attributes a field inherits from its parents; real forms nest a few levels.
_MAX_FIELD_DEPTH = 32
_IDENTITY: Matrix = (1, 0, 0, 1, 0, 0)
_VALUE_FONT_SPEC = {"Type": LIT("Font"), "Subtype": LIT("Type1"), "BaseFont": LIT("Helvetica")}
# Helvetica's width of a character outside its encoding, in thousandths of the font size.
_OTHER_CHARACTER_WIDTH = 556


class _ValueFont(PDFType1Font):
    """Helvetica's metrics for a field's value, its characters as they are: the value is handed over as
    UTF-32 code units, so any script keeps its characters."""

    def decode(self, data: bytes) -> list[int]:
        return [int.from_bytes(data[index : index + 4], "big") for index in range(0, len(data), 4)]

    def to_unichr(self, cid: int) -> str:
        return chr(cid)

    def char_width(self, cid: int) -> float:
        width = self.widths.get(cid) if cid < 256 else None
        return (width or _OTHER_CHARACTER_WIDTH) * self.hscale


class _PageAggregator(PDFPageAggregator):
    """pdfminer's page aggregator that has the interpreter draw a page's widgets once its content is drawn."""

    interpreter: _FormInterpreter

    def begin_page(self, page: PDFPage, ctm: Matrix) -> None:
        super().begin_page(page, ctm)
        self.page_ctm = ctm

    def end_page(self, page: PDFPage) -> None:
        self.interpreter.draw_widgets(page, self.page_ctm)
        super().end_page(page)


class _FormInterpreter(PDFPageInterpreter):
    device: _PageAggregator

    def __init__(self, rsrcmgr: PDFResourceManager, device: _PageAggregator, source: str, form: dict[str, Any]) -> None:
        super().__init__(rsrcmgr, device)
        self.source = source
        self.default_resources = _dict(form.get("DR"))
        self.default_appearance = form.get("DA")
        self.redraws_fields = redraws_fields(resolve1(form.get("NeedAppearances")))
        self.value_font = _ValueFont(rsrcmgr, _VALUE_FONT_SPEC)

    def dup(self) -> PDFPageInterpreter:
        # Forms inside the page or a widget's appearance draw no widgets of their own.
        return PDFPageInterpreter(self.rsrcmgr, self.device)

    def draw_widgets(self, page: PDFPage, ctm: Matrix) -> None:
        failed = 0
        for index, annotation in enumerate(_list(page.annots)):
            widget = _dict(annotation)
            if widget.get("Subtype") is not _WIDGET or _int(widget.get("F")) & HIDDEN_WIDGET_FLAGS:
                continue
            try:
                self._draw_widget(f"widget{index}", widget, page, ctm)
            except BaseFerrantError:
                raise
            except Exception:  # a damaged field costs its own text, not the page's
                failed += 1
        if failed:
            warn_of_unread_fields(self.source, failed, self.device.pageno)

    def _draw_widget(self, name: str, widget: dict[str, Any], page: PDFPage, ctm: Matrix) -> None:
        rect = _rect(widget.get("Rect"))
        if rect is None:
            return
        field = _FieldAttributes(widget)
        kind = field.get("FT")
        appearance = _normal_appearance(widget)
        options = [_text_or_pair(option) for option in _list(field.get("Opt"))]
        kind_name = kind.name if isinstance(kind, PSLiteral) and isinstance(kind.name, str) else ""
        flags = _int(field.get("Ff"))
        size = self._value_font_size(field.get("DA") or self.default_appearance, rect)
        shown = None
        if appearance is not None and not (self.redraws_fields and kind is _TEXT):
            shown = self._draw_appearance(name, appearance, rect, page, ctm)
        elif size > 0:
            caption = _text(_dict(widget.get("MK")).get("CA"))
            drawn = drawn_by_viewer(kind_name, flags, options, caption, rect[3] - rect[1], size)
            if drawn:
                self._draw_value(name, drawn, rect, size, ctm, False)
                shown = "".join(drawn)
        if kind is _BUTTON:
            return
        value = field.get("V")
        values = shown_values(map(_text, value if isinstance(value, list) else [value]), options)
        lines = lines_to_add(values, shown, is_list_box(kind_name, flags))
        if lines and size > 0:
            self._draw_value(name, lines, rect, size, ctm, bool(shown and shown.strip()))

    @staticmethod
    def _value_font_size(appearance: Any, rect: tuple[float, ...]) -> float:
        appearance = resolve1(appearance)
        return value_font_size(decode_text(appearance) if isinstance(appearance, bytes) else None, rect[3] - rect[1])

    def _draw_appearance(
        self, name: str, appearance: PDFStream, rect: tuple[float, ...], page: PDFPage, ctm: Matrix
    ) -> str | None:
        """Draw the appearance at the widget's rectangle; the text it draws, none for one that draws nothing."""
        bbox = _rect(appearance.get("BBox"))
        if bbox is None:
            return None
        matrix = _matrix(appearance.get("Matrix"))
        placed = mult_matrix(matrix, _box_onto(_apply_matrix_box(matrix, bbox), rect))
        resources = _dict(appearance.get("Resources")) or self.default_resources or _dict(page.resources)
        with self._figure(name, bbox, placed, ctm) as figure:
            self.dup().render_contents(
                resources, [appearance], ctm=mult_matrix(placed, ctm)
            )
        return _drawn_text(figure)

    def _draw_value(
        self, name: str, lines: list[str], rect: tuple[float, ...], size: float, ctm: Matrix, beside_shown: bool
    ) -> None:
        x0, y0, x1, y1 = rect
        with self._figure(name, rect, _IDENTITY, ctm):
            for line, top in zip(lines, line_tops(len(lines), y1 - y0, size, beside_shown)):
                state = PDFTextState()
                state.font, state.fontsize = self.value_font, size
                state.matrix = (1, 0, 0, 1, x0 + VALUE_MARGIN, y1 - top - size * BASELINE_SHARE)
                self.device.render_string(
                    state, [line.encode("utf-32-be")], PREDEFINED_COLORSPACE["DeviceGray"], PDFGraphicState()
                )

    @contextmanager
    def _figure(self, name: str, bbox: tuple[float, ...], matrix: Matrix, ctm: Matrix) -> Iterator[LTLayoutContainer]:
        """Within the block, what is drawn lands in one figure of the page; a figure that fails is left out."""
        self.device.set_ctm(ctm)
        self.device.begin_figure(name, bbox, matrix)
        figure = self.device.cur_item
        try:
            yield figure
        finally:
            # A failure may leave pdfminer's own figures open inside this one.
            while self.device.cur_item is not figure:
                self.device.end_figure(name)
            self.device.end_figure(name)


class _FieldAttributes:
    """A widget's field attributes: its own, or those its parent fields hand down."""

    def __init__(self, widget: dict[str, Any]) -> None:
        self.chain = [widget]
        seen = {id(widget)}
        parent = _dict(widget.get("Parent"))
        while parent and id(parent) not in seen and len(self.chain) < _MAX_FIELD_DEPTH:
            self.chain.append(parent)
            seen.add(id(parent))
            parent = _dict(parent.get("Parent"))

    def get(self, key: str) -> Any:
        for field in self.chain:
            if key in field:
                return resolve1(field[key])
        return None


def form_pages(source: str, laparams: LAParams | None) -> Iterator[LTPage]:
    """The layout of every page of the PDF at `source`, in file order, with its form fields' text; as
    pdfminer's `extract_pages` gives them otherwise (with `laparams` None, the page's items as drawn)."""
    with opened_file(source) as file:
        document = PDFDocument(PDFParser(file), caching=True)
        manager = PDFResourceManager(caching=True)
        device = _PageAggregator(manager, laparams=laparams)
        form = _dict(document.catalog.get("AcroForm"))
        device.interpreter = interpreter = _FormInterpreter(manager, device, source, form)
        for page in PDFPage.create_pages(document):
            interpreter.process_page(page)
            yield device.get_result()


def _normal_appearance(widget: dict[str, Any]) -> PDFStream | None:
    normal = resolve1(_dict(widget.get("AP")).get("N"))
    if isinstance(normal, dict):
        # A button's appearance per state: the one it is in.
        state = resolve1(widget.get("AS"))
        normal = resolve1(normal.get(state.name)) if isinstance(state, PSLiteral) else None
    return normal if isinstance(normal, PDFStream) else None


def _text_or_pair(option: Any) -> Any:
    """A choice's option as its text, or the pair of its export value and display text."""
    pair = _list(option)
    return [_text(item) for item in pair] if pair else _text(option)


def _text(value: Any) -> Any:
    value = resolve1(value)
    return decode_text(value) if isinstance(value, bytes) else value


def _drawn_text(figure: LTLayoutContainer) -> str:
    """The text of the characters drawn in the figure, in the figures inside it too."""
    return "".join(character.get_text() for character in items_within(figure, LTChar))


def _apply_matrix_box(matrix: Matrix, box: tuple[float, ...]) -> tuple[float, float, float, float]:
    """The smallest upright box around `box` transformed by `matrix`."""
    x0, y0, x1, y1 = box
    corners = [apply_matrix_pt(matrix, point) for point in ((x0, y0), (x0, y1), (x1, y0), (x1, y1))]
    xs, ys = [x for x, _ in corners], [y for _, y in corners]
    return min(xs), min(ys), max(xs), max(ys)


def _box_onto(box: tuple[float, ...], rect: tuple[float, ...]) -> Matrix:
    """The matrix that scales and moves `box` onto `rect`, as a viewer places an annotation's appearance."""
    x0, y0, x1, y1 = box
    rx0, ry0, rx1, ry1 = rect
    sx = (rx1 - rx0) / (x1 - x0) if x1 > x0 else 1.0
    sy = (ry1 - ry0) / (y1 - y0) if y1 > y0 else 1.0
    return (sx, 0, 0, sy, rx0 - x0 * sx, ry0 - y0 * sy)


def _rect(value: Any) -> tuple[float, float, float, float] | None:
    numbers = [resolve1(item) for item in _list(value)]
    if len(numbers) != 4 or not all(isinstance(n, (int, float)) for n in numbers):
        return None
    x0, y0, x1, y1 = (float(n) for n in numbers)
    return min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1)


def _matrix(value: Any) -> Matrix:
    numbers = [resolve1(item) for item in _list(value)]
    if len(numbers) == 6 and all(isinstance(n, (int, float)) for n in numbers):
        return tuple(float(n) for n in numbers)  # type: ignore[return-value]
    return _IDENTITY


def _dict(value: Any) -> dict[str, Any]:
    value = resolve1(value)
    return value if isinstance(value, dict) else {}


def _list(value: Any) -> list[Any]:
    value = resolve1(value)
    return value if isinstance(value, list) else []


def _int(value: Any) -> int:
    value = resolve1(value)
    return value if isinstance(value, int) else 0
