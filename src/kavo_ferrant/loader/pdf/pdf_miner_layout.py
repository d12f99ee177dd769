"""pdfminer's layout analysis, each character laid out in the direction it reads.

pdfminer groups characters into lines along the page's x axis only. The letters of words printed upward
or downward (a landscape table on a portrait page, a page turned by its /Rotate) then form lines of one
letter each, read from the top down, so one word reads "P o o l e d" or reversed. Here the characters of
each of the four directions are laid out in a frame turned so that they read from left to right, then put
back in place. pdfminer's hierarchical grouping of the text boxes into a reading order is left out: its
cost grows with the square of the boxes (a rotated table of a few thousand characters takes half a
minute), and the loaders order the boxes by their place on the page.
"""

from __future__ import annotations

import re
from typing import Any, TypeVar

from pdfminer.layout import LAParams, LTChar, LTComponent, LTContainer, LTFigure, LTLayoutContainer
from pdfminer.utils import Rect

from kavo_ferrant.loader.pdf.pdf_overprint import redrawn_glyphs

_Item = TypeVar("_Item")

# pdfminer's defaults; the text of figures is laid out too.
_LAYOUT = LAParams(all_texts=True)

# pdfminer's text for a glyph that its font maps to no character.
_UNKNOWN_GLYPH = re.compile(r"\(cid:\d+\)")

# The advance, in ems, given to a character whose font states no width, for the layout analysis alone.
_WIDTHLESS_ADVANCE = 0.5

# Quarter turns counterclockwise of a character's reading direction from the page's x axis.
UPRIGHT, UPWARD, UPSIDE_DOWN, DOWNWARD = range(4)


def lay_out(page: LTLayoutContainer) -> None:
    """Group the characters of `page` and of the figures in it, at any depth, into text boxes of lines,
    as pdfminer's layout analysis does, each in its own reading direction; boxes ordered by their top
    edge (highest first), then their left edge."""
    pending = [page]
    while pending:
        container = pending.pop()
        drawn: list[LTChar] = []
        others: list[LTComponent] = []
        for item in container:
            if isinstance(item, LTChar):
                drawn.append(item)
            else:
                others.append(item)
                if isinstance(item, LTFigure):
                    pending.append(item)
        characters: dict[int, list[LTChar]] = {}
        for character in _drawn_once(drawn):
            characters.setdefault(_turn(character), []).append(character)
        boxes: list[LTComponent] = []
        empties: list[LTComponent] = []
        for turn, group in characters.items():
            _lay_out_group(container, group, turn, boxes, empties)
        boxes.sort(key=lambda box: (-box.y1, box.x0))
        container._objs = boxes + others + empties


def _drawn_once(characters: list[LTChar]) -> list[LTChar]:
    """The characters without those that another drawing of theirs replaces (see `pdf_overprint`)."""
    redrawn = redrawn_glyphs(
        (character.get_text(), (character.fontname, character.size), character.bbox) for character in characters
    )
    if not redrawn:
        return characters
    return [character for index, character in enumerate(characters) if index not in redrawn]


def _turn(character: LTChar) -> int:
    return reading_turn(character.matrix)


def reading_turn(matrix: tuple[float, ...]) -> int:
    """The quarter turns counterclockwise of a character's baseline from the page's x axis, from its text
    matrix: UPRIGHT, UPWARD, UPSIDE_DOWN or DOWNWARD."""
    a, b = matrix[0], matrix[1]
    if abs(a) >= abs(b):
        return UPSIDE_DOWN if a < 0 else UPRIGHT
    return UPWARD if b > 0 else DOWNWARD


def _lay_out_group(
    container: LTLayoutContainer,
    characters: list[LTChar],
    turn: int,
    boxes: list[LTComponent],
    empties: list[LTComponent],
) -> None:
    """Lay out characters of one reading direction in a frame where they read from left to right."""
    frame = container
    placed = [character.bbox for character in characters]
    if turn != UPRIGHT:
        frame = LTLayoutContainer(_turned(container.bbox, turn))
        for character in characters:
            character.set_bbox(_turned(character.bbox, turn))
            # pdfminer takes a character's size from its height on the page.
            character.size = character.height
    moved = _spread_widthless(characters) or turn != UPRIGHT
    lines = list(frame.group_objects(_LAYOUT, characters))
    blank = [line for line in lines if line.is_empty()]
    for line in blank:
        line.analyze(_LAYOUT)
    group_boxes = list(frame.group_textlines(_LAYOUT, [line for line in lines if not line.is_empty()]))
    for box in group_boxes:
        box.analyze(_LAYOUT)
    if moved:
        for character, bbox in zip(characters, placed):
            character.set_bbox(bbox)
        for line in blank:
            _refit(line)
        for box in group_boxes:
            for line in box:
                _refit(line)
            _refit(box)
    boxes.extend(group_boxes)
    empties.extend(blank)


def _spread_widthless(characters: list[LTChar]) -> bool:
    """Set the characters that a font without widths draws at one point one after another, each as wide as
    half its size, so that the layout analysis reads them as a line in their drawing order; whether any
    was moved. A character alone at its point without width (a combining accent) stays as it is, and so does
    a glyph that stands for a whole word (a font that maps each glyph to a word reads them apart)."""
    runs: list[list[LTChar]] = []
    for character in characters:
        x0, y0, x1, _ = character.bbox
        if x1 > x0 or not _one_letter(character):
            runs.append([])
        elif runs and runs[-1] and runs[-1][0].bbox[:2] == (x0, y0):
            runs[-1].append(character)
        else:
            runs.append([character])
    moved = False
    for run in runs:
        if len(run) < 2:
            continue
        advance = 0.0
        for character in run:
            x0, y0, _, y1 = character.bbox
            width = character.size * _WIDTHLESS_ADVANCE
            character.set_bbox((x0 + advance, y0, x0 + advance + width, y1))
            advance += width
        moved = True
    return moved


def _one_letter(character: LTChar) -> bool:
    text = character.get_text()
    return len(text) == 1 or _UNKNOWN_GLYPH.fullmatch(text) is not None


def _turned(bbox: Rect, turn: int) -> Rect:
    """`bbox` in the frame turned so that a baseline of `turn` quarter turns runs along the x axis."""
    x0, y0, x1, y1 = bbox
    if turn == UPWARD:
        return (y0, -x1, y1, -x0)
    if turn == DOWNWARD:
        return (-y1, x0, -y0, x1)
    return (-x1, -y1, -x0, -y0)


def _refit(container: LTContainer[Any]) -> None:
    """The container's box around its parts, once they are back in place (lines before their boxes)."""
    parts = [part for part in container if isinstance(part, LTComponent)]
    if parts:
        container.set_bbox(
            (
                min(part.x0 for part in parts),
                min(part.y0 for part in parts),
                max(part.x1 for part in parts),
                max(part.y1 for part in parts),
            )
        )


def items_within(container: LTContainer[Any], kind: type[_Item]) -> list[_Item]:
    """The container's items of `kind`, those inside its figures (at any depth) in place of the figure."""
    found: list[_Item] = []
    pending = [iter(container)]
    while pending:
        child = next(pending[-1], None)
        if child is None:
            pending.pop()
        elif isinstance(child, kind):
            found.append(child)
        elif isinstance(child, LTFigure):
            pending.append(iter(child))
    return found
