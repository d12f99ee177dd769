"""The legal bases listed under "Mengingat"."""

from __future__ import annotations

import re

from kavo_ferrant.parser.id_regulation.metadata_citations import resolve_regulation_reference
from kavo_ferrant.parser.id_regulation.metadata_text import (
    TextIndex,
    anchor_line_spans,
    anchor_positions,
    unique_in_order,
)
from kavo_ferrant.parser.id_regulation.metadata_title import TITLE_RE, TITLE_SCAN_WINDOW
from kavo_ferrant.utils.id_regulation_constants import LEGAL_BASIS_BLOCK_RE, LEGAL_BASIS_ITEM_SPLIT_RE


_LINE_INDENT_RE = re.compile(r"(?m)^[ \t]+")
_LEADING_SPACE_RE = re.compile(r"\s*")
# A scan reads the margin labels apart from their lists: "Mengingat" alone, the considerations and the list later.
_BARE_LEGAL_BASIS_LABEL_ANCHOR = "mengingat"
_BARE_LEGAL_BASIS_LABEL_RE = re.compile(r"(?im)^[ \t]*" + _BARE_LEGAL_BASIS_LABEL_ANCHOR + r"[ \t]*:?[ \t]*$")
_LABEL_LIST_START_RE = re.compile(r"\s*(?::\s*)?(?:\d+\.\s|Pasal\b|Undang|Peraturan|Keputusan)", re.IGNORECASE)
_CATCHWORD_LABEL_RE = re.compile(r"mengingat[ \t]*\n?[ \t]*:[ \t]*(?:…|\.[ \t]*\.[ \t]*\.)", re.IGNORECASE)
_CATCHWORD_AFTER_LABEL_RE = re.compile(r"[ \t]*\n?[ \t]*:?[ \t]*(?:…|\.[ \t]*\.[ \t]*\.)[ \t]*(?:\n|$)")
# A region of its own keeps the label's colon: ": a. bahwa ...", ": Pasal 5 ayat (1) ...".
_CONSIDERATIONS_START_RE = re.compile(r"(?im)^[ \t]*(?:Menimbang[ \t]*)?(?::[ \t]*)?(?:[a-z][.)][ \t]*)?bahwa\b")
_NUMBERED_LIST_START_RE = re.compile(
    r"(?m)(?:^|(?<=[;:,]))[ \t]*1\.\s|^[ \t]*:[ \t]*(?=(?:Pasal|Undang|Peraturan|Keputusan)\b)", re.IGNORECASE
)
_LEGAL_BASIS_DECLARATION_RE = re.compile("MEMUTUSKAN", re.IGNORECASE)
# Items of a list run together on one line follow the ";" of the item before.
_RUN_TOGETHER_ITEM_SPLIT_RE = re.compile(r"(?<=;)\s*(?=\d+\.\s)")
_LEGAL_BASIS_ITEM_NUMBER_RE = re.compile(r"\s*(\d+)\.\s")
# One item can cite the constitution and a law ("... Tahun 1945 dan Undang-Undang Nomor 5 Tahun 1997"):
# each citation is read with its own number and year.
_ITEM_CITATION_SPLIT_RE = re.compile(
    r"(?:,|\b(?:dan|serta)\b)\s+(?=(?:Undang-\s*Undang|Peraturan|Keputusan|Instruksi)\b)", re.IGNORECASE
)


def extract_legal_bases(index: TextIndex) -> list[str]:
    full_text = index.text
    label = _bare_label(index)
    if label is not None:
        if not _LABEL_LIST_START_RE.match(full_text, label.end()):
            return _resolve_legal_basis_items(_list_after_considerations(full_text, label.end()))
        listed = _list_after_considerations(full_text, label.end()) if _title_follows(full_text, label) else ""
        if listed:
            return _resolve_legal_basis_items(listed)
    block = _legal_basis_block(full_text)
    if block is None:
        return []
    return _resolve_legal_basis_items(block.group(1))


def _bare_label(index: TextIndex) -> re.Match[str] | None:
    """The first label alone on its line whose list is no page-foot catchword (": …" at a page's end)."""
    full_text = index.text
    for start, end in anchor_line_spans(index, _BARE_LEGAL_BASIS_LABEL_ANCHOR):
        for label in _BARE_LEGAL_BASIS_LABEL_RE.finditer(full_text, start, end):
            if not _CATCHWORD_AFTER_LABEL_RE.match(full_text, label.end()):
                return label
    return None


def _legal_basis_block(full_text: str) -> re.Match[str] | None:
    """The first "Mengingat :" block, past a label whose list is a catchword for the next page."""
    for position in anchor_positions(full_text, _BARE_LEGAL_BASIS_LABEL_ANCHOR):
        if not _CATCHWORD_LABEL_RE.match(full_text, position):
            return LEGAL_BASIS_BLOCK_RE.search(full_text, position)
    return None


def _title_follows(full_text: str, label: re.Match[str]) -> bool:
    """Whether the title heading, in capitals, follows the label: a margin label read before the title."""
    heading = TITLE_RE.match(full_text, _LEADING_SPACE_RE.match(full_text, label.end()).end(), TITLE_SCAN_WINDOW)
    return heading is not None and heading.group(0).split("\n", 1)[0].isupper()


def _list_after_considerations(full_text: str, start: int) -> str:
    """The numbered list after the considerations, up to the declaration; "" when either is missing."""
    considerations = _CONSIDERATIONS_START_RE.search(full_text, start)
    if considerations is None:
        return ""
    first_item = _NUMBERED_LIST_START_RE.search(full_text, considerations.end())
    if first_item is None:
        return ""
    declaration = _LEGAL_BASIS_DECLARATION_RE.search(full_text, first_item.end())
    return full_text[first_item.start() : declaration.start()] if declaration else ""


def _resolve_legal_basis_items(block: str) -> list[str]:
    items = _split_legal_basis_items(_LINE_INDENT_RE.sub("", block))
    resolved = (
        resolve_regulation_reference(citation.strip())
        for item in items
        for citation in _ITEM_CITATION_SPLIT_RE.split(item)
        if citation.strip()
    )
    return unique_in_order([regulation_id for regulation_id in resolved if regulation_id])


def _split_legal_basis_items(block: str) -> list[str]:
    """Items at numbered line starts, and where the loader joined lines, at the next item's number after a ";"."""
    items = []
    for line_item in LEGAL_BASIS_ITEM_SPLIT_RE.split(block):
        start, number = 0, _legal_basis_item_number(line_item, 0)
        for boundary in _RUN_TOGETHER_ITEM_SPLIT_RE.finditer(line_item):
            following = _legal_basis_item_number(line_item, boundary.end())
            if number is not None and following == number + 1:
                items.append(line_item[start : boundary.start()])
                start, number = boundary.end(), following
        items.append(line_item[start:])
    return items


def _legal_basis_item_number(text: str, position: int) -> int | None:
    number = _LEGAL_BASIS_ITEM_NUMBER_RE.match(text, position)
    return int(number.group(1)) if number else None
