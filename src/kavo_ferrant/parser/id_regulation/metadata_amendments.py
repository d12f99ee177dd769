"""The regulations an amending regulation amends, and the amendment bodies the other readers skip."""

from __future__ import annotations

from bisect import bisect_right

from kavo_ferrant.parser.id_regulation.metadata_citations import (
    resolve_citation_legislation_type,
    resolve_regulation_id_from_citation,
)
from kavo_ferrant.parser.id_regulation.metadata_identifiers import regulation_id_prefix
from kavo_ferrant.parser.id_regulation.metadata_number import synthesize_number_year
from kavo_ferrant.parser.id_regulation.metadata_text import (
    Span,
    TextIndex,
    anchor_positions,
    merge_spans,
    unique_in_order,
)
from kavo_ferrant.parser.id_regulation.metadata_type import extract_legislation_sub_type
from kavo_ferrant.parser.id_regulation.models import LegislationType
from kavo_ferrant.utils.id_regulation_constants import (
    AMENDMENT_DECLARATION_RE,
    AMENDMENT_OPENER_ANCHOR,
    AMENDMENT_VERB_ANCHOR,
    AMENDMENT_QUOTED_ITEM_RE,
    AMENDMENT_ROMAN_ARTICLE_BOUND_RE,
    REGULATION_CITATION_RE,
)


_AMENDMENT_CITATION_WINDOW = 160
_MIN_CANDIDATES_FOR_AMENDMENT = 2
# Both forms of an amendment declaration end within two words after their anchor (the verb's
# look-ahead reads at most "Surat Edaran" or "Undang- Undang").
_AMENDMENT_DECLARATION_WORDS_AFTER_ANCHOR = 2


def amendment_declaration_spans(index: TextIndex) -> list[Span]:
    """Stretches that hold every amendment declaration of the indexed text whole; nothing outside does."""
    text = index.text
    opener_spans = [
        (position, index.words_end(position, _AMENDMENT_DECLARATION_WORDS_AFTER_ANCHOR))
        for position in anchor_positions(text, AMENDMENT_OPENER_ANCHOR)
    ]
    verb_spans = [
        (index.line_start(position, 0), index.words_end(position, _AMENDMENT_DECLARATION_WORDS_AFTER_ANCHOR))
        for position in anchor_positions(text, AMENDMENT_VERB_ANCHOR)
    ]
    return merge_spans(opener_spans + verb_spans)


def derive_amends_regulation(
    is_amendment: bool, number_candidates: list[str], about: str, regulation_number: str
) -> str | None:
    """The bare number of the regulation amended, from the opening's numbers or the subject."""
    if not is_amendment:
        return None
    if len(number_candidates) >= _MIN_CANDIDATES_FOR_AMENDMENT:
        # The opening repeats the own number; a regulation never amends itself.
        others = [number for number in number_candidates[1:] if number != regulation_number]
        if others:
            return others[0]
    return synthesize_number_year(about)


def qualify_amends_regulation(
    amends_number: str | None,
    legislation_type: LegislationType | str,
    legislation_sub_type: str | None = None,
    about: str = "",
) -> str | None:
    """The amended number as an id, of the type the subject names, else of the own type."""
    if not amends_number or legislation_type == LegislationType.UNKNOWN:
        return None
    subject_type = resolve_citation_legislation_type(about)
    if subject_type != LegislationType.UNKNOWN:
        legislation_type = subject_type
        legislation_sub_type = extract_legislation_sub_type(subject_type, about)
    return f"{regulation_id_prefix(legislation_type, legislation_sub_type)} {amends_number}"


def find_amendment_item_body_spans(full_text: str, is_amendment: bool) -> list[Span]:
    """Every "Pasal I" body: from its header to the next roman header of another numeral."""
    return [(start, end) for start, end, _ in _amendment_item_bodies(full_text, is_amendment)]


def _amendment_item_bodies(full_text: str, is_amendment: bool) -> list[tuple[int, int, int]]:
    """Each "Pasal I" body as (start, end, next header's start): one pass back over the headers, so that
    a run of "Pasal I" headers costs no search onward from each of them."""
    if not is_amendment:
        return []
    headers = [
        (found.start(), found.group(1).upper() == "I") for found in AMENDMENT_ROMAN_ARTICLE_BOUND_RE.finditer(full_text)
    ]
    bodies = []
    end = following = len(full_text)
    for start, is_one in reversed(headers):
        if is_one:
            bodies.append((start, end, following))
        else:
            end = start
        following = start
    bodies.reverse()
    return bodies


def find_amendment_quoted_payload_spans(full_text: str, is_amendment: bool) -> list[Span]:
    """The quoted amendment items of each "Pasal I" body, after its declaration."""
    payloads = []
    # No item crosses a header's line, so each body's first item is the first before the next header, or the
    # first of the next body where that one is a "Pasal I" with the same end.
    later: int | None = None
    for start, end, following in reversed(_amendment_item_bodies(full_text, is_amendment)):
        item = AMENDMENT_QUOTED_ITEM_RE.search(full_text, start, following)
        found = item.start() if item is not None else (later if following < end else None)
        if found is not None:
            payloads.append((found, end))
        later = found
    payloads.reverse()
    return payloads


def strip_amendment_item_body(full_text: str, is_amendment: bool) -> str:
    spans = find_amendment_item_body_spans(full_text, is_amendment)
    if not spans:
        return full_text
    kept, cursor = [], 0
    for start, end in spans:
        if start > cursor:
            kept.append(full_text[cursor:start])
        cursor = end
    kept.append(full_text[cursor:])
    return "".join(kept)


def _is_within(offset: int, merged: list[Span]) -> bool:
    """Whether the offset stands in one of the spans, merged and in order."""
    at = bisect_right(merged, offset, key=lambda span: span[0]) - 1
    return at >= 0 and offset < merged[at][1]


def _resolve_amended_id(window: str) -> str | None:
    # The first citation is the base regulation; later ones are its earlier amenders.
    citation = REGULATION_CITATION_RE.search(window)
    return resolve_regulation_id_from_citation(citation) if citation else None


def extract_amended_regulations(index: TextIndex, is_amendment: bool) -> list[str]:
    """Ids named by the operative amendment declarations, quoted "mengubah" lines skipped."""
    text = index.text
    quoted_payloads = merge_spans(find_amendment_quoted_payload_spans(text, is_amendment))
    amended = []
    declarations = (
        declaration
        for start, end in amendment_declaration_spans(index)
        for declaration in AMENDMENT_DECLARATION_RE.finditer(text, start, end)
    )
    for declaration in declarations:
        if declaration.group("verb") is not None and _is_within(declaration.start(), quoted_payloads):
            continue
        window = text[declaration.end() : declaration.end() + _AMENDMENT_CITATION_WINDOW]
        regulation_id = _resolve_amended_id(window)
        if regulation_id:
            amended.append(regulation_id)
    return unique_in_order(amended)
