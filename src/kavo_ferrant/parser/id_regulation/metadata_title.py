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
_TYPE_PHRASE = r"(?i)\b(?:UNDANG-UNDANG|PERATURAN|SURAT\s+EDARAN|KEPUTUSAN|INSTRUKSI\s+MENTERI|INSTRUKSI\s+PRESIDEN)\b"
_TYPE_PHRASE_RE = re.compile(_TYPE_PHRASE)
TITLE_RE = re.compile(_TYPE_PHRASE + HEADING_UNTIL_PREAMBLE_PATTERN)
_PREAMBLE_BOUNDARY_RE = re.compile(r"DENGAN\s+RAHMAT|MENIMBANG|MENGINGAT|MEMUTUSKAN", re.IGNORECASE)
# Where the title page has no text layer the text opens inside the preamble, and the first type phrase is a
# cited law's: after a consideration ("b. bahwa ... Undang-Undang Nomor 17 Tahun 2003 ...") or opening an item
# of the legal bases ("2. Undang-Undang Nomor 1 Tahun 2004 ...").
_CONSIDERATION_RE = re.compile(r"\bbahwa\b", re.IGNORECASE)
_LIST_MARKER_LINE_RE = re.compile(r"[ \t]*(?:\d{1,3}|[^\W\d_])[.)][ \t]*")
# A type phrase names no regulation of its own where a sentence goes on into it ("... ditandatangani secara
# elektronik sesuai dengan Undang-Undang Nomor 11 Tahun 2008 ..." in a signature notice above the heading), nor,
# where a heading follows, where its subject follows it at once (a compilation's running head "Himpunan
# Peraturan tentang ...").
# A lower-case word goes on into it on its own line; a citing word does across a line break too. The word
# before it is read from a short stretch: no prose word is longer.
_WORD_BEFORE_LENGTH = 32
_WORD_BEFORE_RE = re.compile(r"(?:^|(?<=\s))(\S+)(\s+)$")
_CITING_WORDS = frozenset({"DENGAN", "BERDASARKAN", "MENURUT", "SESUAI", "DALAM", "TERHADAP", "SEBAGAIMANA"})
_SUBJECT_AT_ONCE_RE = re.compile(r"\s+TENTANG\b", re.IGNORECASE)


def heading_start(text: str) -> int | None:
    """Where the declaration's heading opens: its first type phrase that names a regulation. None where there
    is none, or where the text opens inside the preamble."""
    first = _TYPE_PHRASE_RE.search(text)
    if first is None or _inside_preamble(text, first.start()):
        return None
    heading = _heading_phrase(text, first)
    return None if heading is None or _inside_preamble(text, heading.start()) else heading.start()


def _heading_phrase(text: str, first: re.Match[str]) -> re.Match[str] | None:
    # Only the phrases before the preamble's opening word can head: the considerations and the body cite other
    # laws. A text that opens past it (a title page without a text layer) has its first phrase read as printed.
    boundary = _PREAMBLE_BOUNDARY_RE.search(text)
    preamble_start = boundary.start() if boundary else len(text)
    if first.start() >= preamble_start:
        return first
    # A type phrase with its subject at once ("UNDANG-UNDANG TENTANG PAJAK") heads only where no phrase after it
    # names a regulation by issuer and number.
    subject_at_once = None
    for phrase in _TYPE_PHRASE_RE.finditer(text, first.start(), preamble_start):
        if _continues_prose(text, phrase):
            continue
        if _SUBJECT_AT_ONCE_RE.match(text, phrase.end()) is None:
            return phrase
        subject_at_once = subject_at_once or phrase
    return subject_at_once


def find_title(header: str) -> re.Match[str] | None:
    """The declaration's type phrase and title; none where the header's heading stands inside the preamble."""
    start = heading_start(header)
    return None if start is None else TITLE_RE.match(header, start)


def read_header(text: str) -> str:
    """The opening declaration from its heading up to the preamble, which alone gives the own facts; empty where
    the text opens inside the preamble."""
    start = heading_start(text)
    if start is not None:
        return cut_at_preamble(text[start:])
    first = _TYPE_PHRASE_RE.search(text)
    return "" if first is not None and _inside_preamble(text, first.start()) else cut_at_preamble(text)


def _continues_prose(text: str, phrase: re.Match[str]) -> bool:
    before = _WORD_BEFORE_RE.search(text[max(0, phrase.start() - _WORD_BEFORE_LENGTH) : phrase.start()])
    if before is None:
        return False
    word, same_line = before.group(1), "\n" not in before.group(2)
    return (same_line and word.isalpha() and word.islower()) or word.upper() in _CITING_WORDS


def _inside_preamble(text: str, position: int) -> bool:
    line_start = text.rfind("\n", 0, position) + 1
    return (
        _CONSIDERATION_RE.search(text, 0, position) is not None
        or _LIST_MARKER_LINE_RE.fullmatch(text, line_start, position) is not None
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
    window = full_text[:TITLE_SCAN_WINDOW]
    match = TENTANG_RE.search(window, heading_start(window) or 0)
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
