"""Document-level metadata of an Indonesian regulation, read from its joined text.

The readers look at bounded windows of the text (the opening declaration, the
tail with the enactment block) or walk clause patterns over the whole of it; none
keeps state, and what cannot be found takes a fixed default. Each fact group has
a module of its own beside this one, whose readers this entry calls.
"""

from __future__ import annotations

import os
import re

from kavo_core.logging import LoggerManager

from kavo_ferrant.parser.id_regulation.metadata_amendments import (
    derive_amends_regulation,
    extract_amended_regulations,
    qualify_amends_regulation,
    strip_amendment_item_body,
)
from kavo_ferrant.parser.id_regulation.metadata_citations import resolve_regulation_reference
from kavo_ferrant.parser.id_regulation.metadata_dates import extract_dates
from kavo_ferrant.parser.id_regulation.metadata_identifiers import (
    LEGISLATION_TYPES_WITH_SUB_TYPE_IN_ID,
    build_regulation_id,
    build_version_tag,
)
from kavo_ferrant.parser.id_regulation.metadata_legal_bases import extract_legal_bases
from kavo_ferrant.parser.id_regulation.metadata_number import (
    extract_regulation_number_candidates,
    resolve_regulation_number,
    standard_header_number,
    synthesize_number_year,
)
from kavo_ferrant.parser.id_regulation.metadata_revocations import extract_revoked_regulations
from kavo_ferrant.parser.id_regulation.metadata_text import TextIndex
from kavo_ferrant.parser.id_regulation.metadata_title import (
    TITLE_SCAN_WINDOW,
    before_subject,
    read_amendment_flag,
    read_header,
    read_subject,
    read_title,
    read_title_number,
)
from kavo_ferrant.parser.id_regulation.metadata_type import extract_legislation_sub_type, extract_legislation_type
from kavo_ferrant.parser.id_regulation.models import VIVarizareruVevezaMetadata

logger = LoggerManager().get_logger(__name__)

__all__ = [
    "LEGISLATION_TYPES_WITH_SUB_TYPE_IN_ID",
    "extract_regulation_metadata",
    "resolve_regulation_reference",
]

# Windows, in characters of the joined text.
_NUMBER_SCAN_WINDOW = 10000
_HEADER_NUMBER_WINDOW = 1000
_TAIL_SCAN_WINDOW = 5000
# "UNDANG" in any case. Letter classes instead of IGNORECASE, and the word boundary checked after
# the first letter, let the search skip to a "U" or "u" rather than try every position of the text.
_ANY_CASE_UNDANG = "[Uu][Nn][Dd][Aa][Nn][Gg]"
_SPACED_TYPE_WORD_RE = re.compile(
    rf"([Uu](?<!\w[Uu])[Nn][Dd][Aa][Nn][Gg])(?:[ \t]*[-\u2010-\u2015\u2212][ \t]*|[ \t]+)({_ANY_CASE_UNDANG})\b"
)


def extract_regulation_metadata(
    full_text: str, pdf_path: str | os.PathLike[str]
) -> VIVarizareruVevezaMetadata:
    """Read a regulation's document metadata from its element texts joined by "\\n"."""
    full_text = _standard_type_word(full_text)
    title = read_title(full_text, pdf_path)
    # The number and type readers see the header's number in its standard form; the title keeps its print.
    numbered_text = standard_header_number(full_text)
    number_candidates = extract_regulation_number_candidates(numbered_text[:_NUMBER_SCAN_WINDOW])
    # The own number stands in the opening declaration; the considerations after it cite other laws,
    # and so does the subject.
    opening = before_subject(read_header(numbered_text[:TITLE_SCAN_WINDOW]))
    regulation_number, year = resolve_regulation_number(
        read_title_number(before_subject(title)),
        synthesize_number_year(opening[:_HEADER_NUMBER_WINDOW]),
        extract_regulation_number_candidates(opening),
        numbered_text,
    )
    about = read_subject(full_text)
    is_amendment = read_amendment_flag(about)
    # One index of the text serves every reader that bounds its windows in it.
    index = TextIndex(full_text)
    stripped = strip_amendment_item_body(full_text, is_amendment)
    revokes_regulations = extract_revoked_regulations(index if stripped is full_text else TextIndex(stripped))
    legislation_type = extract_legislation_type(regulation_number, numbered_text)
    legislation_sub_type = extract_legislation_sub_type(legislation_type, numbered_text)
    amends_regulations = extract_amended_regulations(index, is_amendment)
    if not amends_regulations:
        amended_id = qualify_amends_regulation(
            derive_amends_regulation(is_amendment, number_candidates, about, regulation_number),
            legislation_type,
            legislation_sub_type,
            about,
        )
        amends_regulations = [amended_id] if amended_id else []
    date, enacted_on, effective_date = extract_dates(index, max(0, len(full_text) - _TAIL_SCAN_WINDOW))
    return VIVarizareruVevezaMetadata(
        title=title,
        regulation_number=regulation_number,
        year=year,
        is_amendment=is_amendment,
        legislation_type=legislation_type,
        legislation_sub_type=legislation_sub_type,
        about=about,
        date=date,
        enacted_on=enacted_on,
        effective_date=effective_date,
        amends_regulations=amends_regulations,
        revokes_regulations=revokes_regulations,
        legal_bases=extract_legal_bases(index),
        regulation_id=build_regulation_id(
            legislation_type, regulation_number, year, legislation_sub_type
        ),
        version_tag=build_version_tag(effective_date, enacted_on, date, year),
    )


def _standard_type_word(text: str) -> str:
    # Print sets the type word with other dashes, spaced or without its hyphen ("UNDANG‐UNDANG",
    # "UNDANG - UNDANG", "UNDANG UNDANG").
    return _SPACED_TYPE_WORD_RE.sub(r"\1-\2", text)
