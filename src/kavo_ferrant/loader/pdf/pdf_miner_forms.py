"""pdfminer's pages with the text of their form fields, as a viewer shows them.

A form field's text stands in its widget annotation, not in the page's content: the viewer draws the
widget's normal appearance (a form XObject) at the widget's rectangle, or, for a field without one, the
field's value. pdfminer reads only the page's content, so a filled form reads as nothing. Here each page's
widgets are drawn after its content, each appearance as a figure at its rectangle (so its text forms
containers of its own, ordered among the page's), and each value without an appearance as a line of
text in the rectangle. A form that asks the viewer to redraw its fields (`/NeedAppearances true`, as form
fillers that set only the values leave it, beside the empty appearances) shows each text field's value,
not its appearance.
"""

from __future__ import annotations

import re
from collections.abc import Iterator
from contextlib import contextmanager
from typing import Any

from kavo_core.logging import LoggerManager
from pdfminer.converter import PDFPageAggregator
from pdfminer.layout import LAParams, LTPage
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

_logger = LoggerManager().get_logger(__name__)

_WIDGET = LIT("Widget")
_BUTTON = LIT("Btn")
_TEXT = LIT("Tx")
# Annotation flags of a widget that no viewer shows.
HIDDEN_WIDGET_FLAGS = 2 | 32
# Field attributes a field inherits from its parents; real forms nest a few levels.
_MAX_FIELD_DEPTH = 32
_IDENTITY: Matrix = (1, 0, 0, 1, 0, 0)
# The font size of a value whose default appearance states none (or "auto"), at most, and as a share of
# the rectangle's height; the margin a viewer leaves inside the rectangle.
MAX_AUTO_FONT_SIZE = 12.0
AUTO_FONT_SHARE = 0.7
VALUE_MARGIN = 2.0
LINE_SPACING = 1.15
_FONT_SIZE = re.compile(rb"(\d+(?:\.\d*)?|\.\d+)\s+Tf")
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
        self.redraws_fields = resolve1(form.get("NeedAppearances")) is True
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
            _logger.warning(
                "%r: %s form field(s) on page %s cannot be read; their text is left out",
                self.source,
                failed,
                self.device.pageno,
            )

    def _draw_widget(self, name: str, widget: dict[str, Any], page: PDFPage, ctm: Matrix) -> None:
        rect = _rect(widget.get("Rect"))
        if rect is None:
            return
        field = _FieldAttributes(widget)
        kind = field.get("FT")
        appearance = _normal_appearance(widget)
        if appearance is not None and not (self.redraws_fields and kind is _TEXT):
            self._draw_appearance(name, appearance, rect, page, ctm)
            return
        if kind is not _BUTTON:
            lines = _value_lines(field.get("V"))
            if lines:
                self._draw_value(name, lines, rect, field.get("DA") or self.default_appearance, ctm)

    def _draw_appearance(
        self, name: str, appearance: PDFStream, rect: tuple[float, ...], page: PDFPage, ctm: Matrix
    ) -> None:
        bbox = _rect(appearance.get("BBox"))
        if bbox is None:
            return
        matrix = _matrix(appearance.get("Matrix"))
        placed = mult_matrix(matrix, _box_onto(_apply_matrix_box(matrix, bbox), rect))
        resources = _dict(appearance.get("Resources")) or self.default_resources or _dict(page.resources)
        with self._figure(name, bbox, placed, ctm):
            self.dup().render_contents(
                resources, [appearance], ctm=mult_matrix(placed, ctm)
            )

    def _draw_value(self, name: str, lines: list[str], rect: tuple[float, ...], appearance: Any, ctm: Matrix) -> None:
        x0, y0, x1, y1 = rect
        size = _font_size(appearance) or min(MAX_AUTO_FONT_SIZE, AUTO_FONT_SHARE * (y1 - y0))
        if size <= 0:
            return
        if len(lines) == 1:
            baseline = y0 + (y1 - y0 - size) / 2 + size * 0.2
        else:
            baseline = y1 - VALUE_MARGIN - size
        with self._figure(name, rect, _IDENTITY, ctm):
            for line in lines:
                state = PDFTextState()
                state.font, state.fontsize = self.value_font, size
                state.matrix = (1, 0, 0, 1, x0 + VALUE_MARGIN, baseline)
                self.device.render_string(
                    state, [line.encode("utf-32-be")], PREDEFINED_COLORSPACE["DeviceGray"], PDFGraphicState()
                )
                baseline -= size * LINE_SPACING

    @contextmanager
    def _figure(self, name: str, bbox: tuple[float, ...], matrix: Matrix, ctm: Matrix) -> Iterator[None]:
        """Within the block, what is drawn lands in one figure of the page; a figure that fails is left out."""
        self.device.set_ctm(ctm)
        self.device.begin_figure(name, bbox, matrix)
        figure = self.device.cur_item
        try:
            yield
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


def _value_lines(value: Any) -> list[str]:
    values = value if isinstance(value, list) else [value]
    texts = [decode_text(item) if isinstance(item, bytes) else item for item in map(resolve1, values)]
    return [line for text in texts if isinstance(text, str) for line in text.splitlines() if line.strip()]


def _font_size(appearance: Any) -> float:
    appearance = resolve1(appearance)
    if not isinstance(appearance, bytes):
        return 0.0
    sizes = _FONT_SIZE.findall(appearance)
    return float(sizes[-1]) if sizes else 0.0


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
