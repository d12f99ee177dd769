"""The title, its subject and the amendment flag, read from the opening declaration."""

from __future__ import annotations

import os
import re
from pathlib import Path

from kavo_ferrant.parser.id_regulation.metadata_text import clean_heading, normalize_slash_number
from kavo_ferrant.utils.id_regulation_constants import (
    AMENDMENT_SUBJECT_RE,
    HEADING_UNTIL_PREAMBLE_PATTERN,
    RATIFICATION_RE,
    REGULATION_NUMBER_RE,
    TENTANG_RE,
)


TITLE_SCAN_WINDOW = 3000
TITLE_RE = re.compile(
    r"(?i)\b(?:UNDANG-UNDANG|PERATURAN|SURAT\s+EDARAN|KEPUTUSAN|INSTRUKSI\s+MENTERI|INSTRUKSI\s+PRESIDEN)\b"
    + HEADING_UNTIL_PREAMBLE_PATTERN
)
_PREAMBLE_BOUNDARY_RE = re.compile(r"DENGAN\s+RAHMAT|MENIMBANG|MENGINGAT|MEMUTUSKAN", re.IGNORECASE)
# Where the title page has no text layer the text opens inside the preamble, and the first type phrase is a
# cited law's: after a consideration ("b. bahwa ... Undang-Undang Nomor 17 Tahun 2003 ...") or opening an item
# of the legal bases ("2. Undang-Undang Nomor 1 Tahun 2004 ...").
_CONSIDERATION_RE = re.compile(r"\bbahwa\b", re.IGNORECASE)
_LIST_MARKER_LINE_RE = re.compile(r"[ \t]*(?:\d{1,3}|[^\W\d_])[.)][ \t]*")


def find_title(header: str) -> re.Match[str] | None:
    """The declaration's type phrase and title; none where the header's first one stands inside the preamble."""
    title = TITLE_RE.search(header)
    return None if title is None or _inside_preamble(header, title) else title


def read_header(text: str) -> str:
    """The opening declaration up to the preamble, which alone gives the own facts; empty where the text opens
    inside the preamble."""
    title = TITLE_RE.search(text)
    return "" if title is not None and _inside_preamble(text, title) else cut_at_preamble(text)


def _inside_preamble(text: str, title: re.Match[str]) -> bool:
    line_start = text.rfind("\n", 0, title.start()) + 1
    return (
        _CONSIDERATION_RE.search(text, 0, title.start()) is not None
        or _LIST_MARKER_LINE_RE.fullmatch(text, line_start, title.start()) is not None
    )


def read_title(full_text: str, pdf_path: str | os.PathLike[str]) -> str:
    match = find_title(full_text[:TITLE_SCAN_WINDOW])
    if match is None:
        return Path(pdf_path).stem
    return clean_heading(match.group(0))


def read_title_number(title: str) -> str | None:
    match = REGULATION_NUMBER_RE.search(title)
    if match is None:
        return None
    number = normalize_slash_number(match.group(1))
    return number if "/" in number else None


def read_subject(full_text: str) -> str:
    match = TENTANG_RE.search(full_text[:TITLE_SCAN_WINDOW])
    return clean_heading(match.group(1)) if match else ""


def read_amendment_flag(about: str) -> bool:
    # A law that enacts a government regulation in lieu of a law amends nothing.
    if RATIFICATION_RE.match(about):
        return False
    return AMENDMENT_SUBJECT_RE.match(about) is not None


def cut_at_preamble(header: str) -> str:
    """The header up to the preamble.

    Scans read the margin labels of the preamble ("Menimbang" alone on its line)
    before the title heading: such a label before the title cuts nothing.
    """
    title = TITLE_RE.search(header)
    title_start = title.start() if title else 0
    for boundary in _PREAMBLE_BOUNDARY_RE.finditer(header):
        if boundary.start() < title_start and _is_label_line(header, boundary):
            continue
        return header[: boundary.start()]
    return header


def before_subject(header: str) -> str:
    """The header up to its subject: numbers after "TENTANG" cite other regulations (the amended one)."""
    subject = TENTANG_RE.search(header)
    return header[: subject.start()] if subject else header


def _is_label_line(text: str, keyword: re.Match[str]) -> bool:
    line_start = text.rfind("\n", 0, keyword.start()) + 1
    line_end = text.find("\n", keyword.end())
    line = text[line_start : line_end if line_end != -1 else len(text)]
    return line.strip().rstrip(":").rstrip().upper() == keyword.group(0).upper()
