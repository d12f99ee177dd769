"""What a form field shows, one decision for every PDF reader.

A viewer draws a shown widget's normal appearance at its rectangle. The text a reader takes for a field
is what that appearance draws, with the field's value where the appearance does not show it: where the
field has no appearance, the appearance draws no text, or the form asks the viewer to redraw its text
fields (`/NeedAppearances true`, as form fillers that set only the values leave it); and the rest of the
value where the appearance shows part of it (a list box drawn with its first choice only). A widget with no
appearance of its own shows what the viewer draws for it: a push button its caption, a list box the options
that fit its rectangle, a choice its value's display text, never its export value. An appearance
that shows other text than the value (a formatted number, an export value's display text, an appearance
older than the value) is what a viewer shows: nothing is added to it. Only the field's own drawing counts,
never the page's text under it (a label printed where the field lies).

Plain functions of plain values, so that each reader (pdfminer's or MuPDF's, in whatever process) asks the
same questions.
"""

from __future__ import annotations

import math
import re
from collections.abc import Iterable

from kavo_core.logging import LoggerManager

_logger = LoggerManager().get_logger(__name__)

# Annotation flags of a widget that no viewer shows.
HIDDEN_WIDGET_FLAGS = 2 | 32
# Field flags: a button that is pushed (not a check box or a radio button); a choice that is a combo box
# (not a list box).
PUSH_BUTTON_FLAG = 1 << 16
COMBO_BOX_FLAG = 1 << 17
# The largest number a PDF writes (its reals are single precision): a font size beyond it cannot be read.
_MAX_NUMBER = 3.403e38
# The font size of a value whose default appearance states none (or "auto"), at most, and as a share of
# the rectangle's height; the margin a viewer leaves inside the rectangle; the distance of lines.
MAX_AUTO_FONT_SIZE = 12.0
AUTO_FONT_SHARE = 0.7
VALUE_MARGIN = 2.0
LINE_SPACING = 1.15
# How far down a line of text its baseline lies, as a share of the font size.
BASELINE_SHARE = 0.8
_FONT_SIZE = re.compile(r"(\d+(?:\.\d*)?|\.\d+)\s+Tf")


def value_lines(values: Iterable[object]) -> list[str]:
    """The lines of a field's values (one for a text field, several for a list box), blank ones left out."""
    return [line for value in values if isinstance(value, str) for line in value.splitlines() if line.strip()]


def redraws_fields(need_appearances: object) -> bool:
    """Whether the form's `/NeedAppearances` entry (its value, none where it has none) asks the viewer to
    redraw its fields."""
    return need_appearances is True


def shown_values(values: Iterable[object], options: Iterable[object]) -> list[str]:
    """The lines of a field's values as a viewer shows them: a choice's display text for its export value.
    Each option is its text, or the pair of its export value and its display text."""
    shown: dict[str, str] = {}
    for option in options:
        export = option[0] if isinstance(option, list) and option else option
        if isinstance(export, str):
            shown.setdefault(export, display_text(option) or export)
    return value_lines(shown.get(value, value) if isinstance(value, str) else value for value in values)


def display_text(option: object) -> str | None:
    """The text a viewer shows for a choice's option: its display text, else its export value."""
    pair = option if isinstance(option, list) else [option]
    texts = [item for item in pair[-1:] + pair[:1] if isinstance(item, str) and item]
    return texts[0] if texts else None


def drawn_by_viewer(
    kind: str, flags: int, options: Iterable[object], caption: object, height: float, size: float
) -> list[str]:
    """The lines a viewer draws, beside the value, for a widget of field type `kind` (`Btn`, `Tx`, `Ch`)
    that has no appearance of its own: a push button's caption; the options of a list box `height` high
    that fit it in `size`, from the top."""
    if kind == "Btn":
        return value_lines([caption]) if flags & PUSH_BUTTON_FLAG else []
    if not is_list_box(kind, flags):
        return []
    fitting = max(1, math.floor((height - 2 * VALUE_MARGIN - size) / (size * LINE_SPACING)) + 1)
    return value_lines(display_text(option) for option in options)[:fitting]


def warn_of_unread_fields(source: str, count: int, page_number: int) -> None:
    """Warn that `count` fields of page `page_number` (from 1) cost their text."""
    _logger.warning(
        "%r: %s form field(s) on page %s cannot be read; their text is left out", source, count, page_number
    )


def lines_to_add(lines: list[str], appearance_text: str | None, list_box: bool = False) -> list[str]:
    """The lines of the value to read beside what the field's appearance draws (`appearance_text`, none
    where no appearance is drawn). A list box's appearance shows its options, of which the value is a
    choice: its chosen lines that it does not show are read beside it."""
    shown = _squeezed(appearance_text or "")
    if not shown:
        return lines
    missing = [line for line in lines if _squeezed(line) not in shown]
    return [] if len(missing) == len(lines) and not list_box else missing


def is_list_box(kind: str, flags: int) -> bool:
    """Whether a field of type `kind` (`Btn`, `Tx`, `Ch`) and field flags `flags` is a list box."""
    return kind == "Ch" and not flags & COMBO_BOX_FLAG


def line_tops(count: int, height: float, size: float, beside_shown: bool) -> list[float]:
    """The distances from the rectangle's top edge of the tops of `count` lines of a value in `size`: one
    line in the middle, several from the top; lines beside an appearance that shows the rest of the value
    at the bottom, below what it shows."""
    step = size * LINE_SPACING
    if beside_shown:
        first = max(0.0, height - VALUE_MARGIN - size - (count - 1) * step)
    elif count == 1:
        first = (height - size) / 2
    else:
        first = VALUE_MARGIN
    return [first + index * step for index in range(count)]


def value_font_size(default_appearance: str | None, rect_height: float) -> float:
    """The size a viewer writes a value in: the last size the default appearance sets, else one that fits
    the rectangle. A default appearance that cannot be read sets none, and so does a size past any number
    a PDF writes (it would overflow the reader's geometry)."""
    sizes = _FONT_SIZE.findall(default_appearance or "")
    stated = float(sizes[-1]) if sizes else 0.0
    if not math.isfinite(stated) or stated > _MAX_NUMBER:
        stated = 0.0
    return stated or min(MAX_AUTO_FONT_SIZE, AUTO_FONT_SHARE * rect_height)


def _squeezed(text: str) -> str:
    return "".join(text.split())
