"""Glyphs drawn again at (nearly) their own place, read once.

Bold by overprinting draws every glyph twice or more, a hair apart; some writers draw a whole text twice.
A reader then gives each letter, word or line twice. Two glyphs are drawings of one when they have the
same text, font and size and lie nearer than `OVERPRINT_TOLERANCE` and than half the glyph's width or
height (see the engine's `redrawn_glyphs`): letters side by side ("ll") lie a whole glyph apart. The
drawing read is the one whose neighbours run on with it, so that a copy cut short leaves no word broken;
between whole copies, the last, the one on top. Glyphs come in the reader's order.
"""

from __future__ import annotations

from collections.abc import Hashable, Iterable, Sequence

from kavo_ferrant import _native

# In points, as pdfplumber's own check for duplicate characters has it.
OVERPRINT_TOLERANCE = 1.0

# A glyph's text, its style (font and size) and its box (x0, y0, x1, y1).
Glyph = tuple[str, Hashable, Sequence[float]]


def redrawn_glyphs(glyphs: Iterable[Glyph]) -> set[int]:
    """The indices of the glyphs that another drawing of theirs replaces. White space is never one: a blank
    drawn over a blank (justified text sets some so) changes no word."""
    ids: dict[tuple[str, Hashable], int] = {}
    indices: list[int] = []
    keys: list[int] = []
    boxes: list[Sequence[float]] = []
    for index, (text, style, box) in enumerate(glyphs):
        if text.isspace():
            continue
        indices.append(index)
        keys.append(ids.setdefault((text, style), len(ids)))
        boxes.append(box)
    return {indices[found] for found in _native.redrawn_glyphs(keys, boxes, OVERPRINT_TOLERANCE)}
