"""The legislation type and sub-type named in the header."""

from __future__ import annotations

import re

from kavo_ferrant.parser.id_regulation.metadata_text import HEADING_TRAILING_CHARACTERS, WHITESPACE_RUN_RE
from kavo_ferrant.parser.id_regulation.metadata_title import cut_at_preamble, read_header
from kavo_ferrant.parser.id_regulation.models import LegislationType
from kavo_ferrant.utils.id_regulation_constants import (
    LEGISLATION_TYPE_FROM_NUMBER_RE,
    STATE_GAZETTE_DECLARATION_RE,
)


_HEADER_SCAN_WINDOW = 2000
_SUB_TYPE_MAX_LENGTH = 80
_CONSTITUTION_START_RE = re.compile(r"^\s*UNDANG-UNDANG\s+DASAR", re.IGNORECASE)
_SUB_TYPE_REMAINDER_RE = re.compile(
    r"\s*(.*?)\s*(?=\bREPUBLIK\s+INDONESIA\b|\bRI\b|\bNOMOR\b|\bTENTANG\b|$)"
)
_SUB_TYPE_REJECTED_PREFIXES = ("ATAS ", "TENTANG ", "NOMOR ")
# Longer phrases stand before the shorter ones they contain: ties go to the earlier rule.
_LEGISLATION_TYPE_KEYWORD_RULES: tuple[tuple[tuple[str, ...], LegislationType], ...] = (
    (("SURAT EDARAN",), LegislationType.SE),
    (("PERATURAN OTORITAS JASA KEUANGAN",), LegislationType.POJK),
    (("PERATURAN BANK INDONESIA",), LegislationType.PBI),
    (("PERATURAN ANGGOTA DEWAN GUBERNUR",), LegislationType.PADG),
    (("PERATURAN MENTERI",), LegislationType.PERMEN),
    (("BADAN PENYELENGGARA JAMINAN SOSIAL",), LegislationType.PERBPJS),
    (("PERATURAN DIREKTUR JENDERAL",), LegislationType.PERDIRJEN),
    (("PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG",), LegislationType.PERPPU),
    (("PERATURAN PEMERINTAH",), LegislationType.PP),
    (("PERATURAN PRESIDEN",), LegislationType.PERPRES),
    (("KEPUTUSAN",), LegislationType.KEP),
    (("INSTRUKSI PRESIDEN",), LegislationType.INPRES),
    (("INSTRUKSI MENTERI",), LegislationType.INMEN),
    (("UNDANG-UNDANG DASAR NEGARA REPUBLIK INDONESIA",), LegislationType.UUD),
    (("UNDANG-UNDANG DASAR",), LegislationType.UUD),
    (("UNDANG-UNDANG",), LegislationType.UU),
)


def _build_type_to_keyword_variants() -> dict[LegislationType, list[tuple[str, ...]]]:
    variants: dict[LegislationType, list[tuple[str, ...]]] = {}
    for keywords, legislation_type in _LEGISLATION_TYPE_KEYWORD_RULES:
        variants.setdefault(legislation_type, []).append(keywords)
    return variants


_TYPE_TO_KEYWORD_VARIANTS = _build_type_to_keyword_variants()
# A keyword counts only as whole words: "PERUNDANG-UNDANGAN" names no "UNDANG-UNDANG".
_KEYWORD_RES = {
    keyword: re.compile(r"(?<![\w-])" + re.escape(keyword) + r"(?![\w-])")
    for keywords, _ in _LEGISLATION_TYPE_KEYWORD_RULES
    for keyword in keywords
}

# Issuer codes inside a slash number that settle the type on their own.
_NUMBER_CODE_TYPES = {
    "POJK": LegislationType.POJK,
    "PBI": LegislationType.PBI,
    "SEOJK": LegislationType.SE,
}


# --- Legislation type and sub-type ---------------------------------------------------


def _find_earliest_keyword_position(keywords: tuple[str, ...], header: str) -> int | None:
    positions = []
    for keyword in keywords:
        found = _KEYWORD_RES[keyword].search(header)
        if found is None:
            return None
        positions.append(found.start())
    return min(positions)


def earliest_rule_type(header: str) -> LegislationType:
    best_type, best_position = LegislationType.UNKNOWN, len(header)
    for keywords, legislation_type in _LEGISLATION_TYPE_KEYWORD_RULES:
        position = _find_earliest_keyword_position(keywords, header)
        if position is not None and position < best_position:
            best_type, best_position = legislation_type, position
    return best_type


def extract_legislation_type(regulation_number: str, full_text: str) -> LegislationType:
    code = LEGISLATION_TYPE_FROM_NUMBER_RE.search(regulation_number)
    if code is not None and code.group(1).upper() in _NUMBER_CODE_TYPES:
        return _NUMBER_CODE_TYPES[code.group(1).upper()]
    # The type phrase can break after any of its words ("PERATURAN" above "MENTERI KEUANGAN"). The header is
    # found in the printed case: prose that cites a law above the heading is told by its lower-case words.
    header = WHITESPACE_RUN_RE.sub(" ", read_header(full_text[:_HEADER_SCAN_WINDOW]).upper())
    # A gazette declaration's own NOMOR must not stand in for the declaration's.
    header = STATE_GAZETTE_DECLARATION_RE.sub(" ", header)
    nomor = header.find("NOMOR")
    if nomor == -1:
        if _CONSTITUTION_START_RE.match(header):
            return LegislationType.UUD
        return LegislationType.UNKNOWN
    return earliest_rule_type(header[:nomor])


def extract_legislation_sub_type(
    legislation_type: LegislationType | str, text: str
) -> str | None:
    """The issuer or ministry named after the type phrase ("KEUANGAN"), or None."""
    variants = _TYPE_TO_KEYWORD_VARIANTS.get(legislation_type)
    if not variants:
        return None
    header = WHITESPACE_RUN_RE.sub(" ", cut_at_preamble(text[:_HEADER_SCAN_WINDOW].upper()))
    for keywords in variants:
        position = _find_earliest_keyword_position(keywords, header)
        if position is not None:
            match_end = position + len(keywords[0])
            break
    else:
        return None
    remainder = _SUB_TYPE_REMAINDER_RE.match(header[match_end:])
    sub_type = remainder.group(1).strip(HEADING_TRAILING_CHARACTERS) if remainder else ""
    if sub_type.startswith(_SUB_TYPE_REJECTED_PREFIXES):
        return None
    if any(character.isdigit() for character in sub_type) or len(sub_type) > _SUB_TYPE_MAX_LENGTH:
        return None
    return sub_type or None
