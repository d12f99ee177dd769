"""Document-level metadata of an Indonesian regulation, read from its joined text.

The readers look at bounded windows of the text (the opening declaration, the
tail with the enactment block) or walk clause patterns over the whole of it; none
keeps state, and what cannot be found takes a fixed default. Each fact group has
a module of its own beside this one; the names below stay importable from here.
"""

from __future__ import annotations

import os
import re

from kavo_core.logging import LoggerManager

from kavo_ferrant.parser.id_regulation.metadata_amendments import (
    _amendment_declaration_spans,
    _derive_amends_regulation,
    _extract_amended_regulations,
    _find_amendment_item_body_spans,
    _find_amendment_quoted_payload_spans,
    _qualify_amends_regulation,
    _strip_amendment_item_body,
)
from kavo_ferrant.parser.id_regulation.metadata_citations import (
    _get_citation_year,
    _resolve_regulation_id_from_citation,
    resolve_regulation_reference,
)
from kavo_ferrant.parser.id_regulation.metadata_dates import (
    _extract_dates,
    _effective_date_spans,
    _parse_id_date,
    _place_and_date_spans,
)
from kavo_ferrant.parser.id_regulation.metadata_identifiers import (
    LEGISLATION_TYPES_WITH_SUB_TYPE_IN_ID,
    _build_regulation_id,
    _build_version_tag,
)
from kavo_ferrant.parser.id_regulation.metadata_legal_bases import _extract_legal_bases
from kavo_ferrant.parser.id_regulation.metadata_number import (
    _extract_regulation_number_candidates,
    _resolve_regulation_number,
    _synthesize_number_year,
    standard_header_number,
)
from kavo_ferrant.parser.id_regulation.metadata_revocations import (
    _extract_revoked_regulations,
    _is_provision_scoped,
    _is_provision_scoped_after,
    _revocation_indicator_spans,
)
from kavo_ferrant.parser.id_regulation.metadata_text import _search_in_spans, _truncate_at_first_lowercase_line
from kavo_ferrant.parser.id_regulation.metadata_title import (
    _TITLE_SCAN_WINDOW,
    _before_subject,
    _cut_at_preamble,
    _read_amendment_flag,
    _read_subject,
    _read_title,
    _read_title_number,
)
from kavo_ferrant.parser.id_regulation.metadata_type import (
    _extract_legislation_sub_type,
    _extract_legislation_type,
)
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
_SPACED_TYPE_WORD_RE = re.compile(
    r"\b(UNDANG)(?:[ \t]*[-\u2010-\u2015\u2212][ \t]*|[ \t]+)(UNDANG)\b", re.IGNORECASE
)


def extract_regulation_metadata(
    full_text: str, pdf_path: str | os.PathLike[str]
) -> VIVarizareruVevezaMetadata:
    """Read a regulation's document metadata from its element texts joined by "\\n"."""
    full_text = _standard_type_word(full_text)
    title = _read_title(full_text, pdf_path)
    # The number and type readers see the header's number in its standard form; the title keeps its print.
    numbered_text = standard_header_number(full_text)
    number_candidates = _extract_regulation_number_candidates(numbered_text[:_NUMBER_SCAN_WINDOW])
    # The own number stands in the opening declaration; the considerations after it cite other laws,
    # and so does the subject.
    opening = _before_subject(_cut_at_preamble(numbered_text[:_TITLE_SCAN_WINDOW]))
    regulation_number, year = _resolve_regulation_number(
        _read_title_number(_before_subject(title)),
        _synthesize_number_year(opening[:_HEADER_NUMBER_WINDOW]),
        _extract_regulation_number_candidates(opening),
        numbered_text,
    )
    about = _read_subject(full_text)
    is_amendment = _read_amendment_flag(about)
    revokes_regulations = _extract_revoked_regulations(
        _strip_amendment_item_body(full_text, is_amendment)
    )
    legislation_type = _extract_legislation_type(regulation_number, numbered_text)
    legislation_sub_type = _extract_legislation_sub_type(legislation_type, numbered_text)
    amends_regulations = _extract_amended_regulations(full_text, is_amendment)
    if not amends_regulations:
        amended_id = _qualify_amends_regulation(
            _derive_amends_regulation(is_amendment, number_candidates, about, regulation_number),
            legislation_type,
            legislation_sub_type,
            about,
        )
        amends_regulations = [amended_id] if amended_id else []
    date, enacted_on, effective_date = _extract_dates(full_text, full_text[-_TAIL_SCAN_WINDOW:])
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
        legal_bases=_extract_legal_bases(full_text),
        regulation_id=_build_regulation_id(
            legislation_type, regulation_number, year, legislation_sub_type
        ),
        version_tag=_build_version_tag(effective_date, enacted_on, date, year),
    )


def _standard_type_word(text: str) -> str:
    # Print sets the type word with other dashes, spaced or without its hyphen ("UNDANG‐UNDANG",
    # "UNDANG - UNDANG", "UNDANG UNDANG").
    return _SPACED_TYPE_WORD_RE.sub(r"\1-\2", text)
