"""The regulations a regulation's revocation clauses revoke in their entirety."""

from __future__ import annotations

import re

from kavo_ferrant.parser.id_regulation.metadata_citations import resolve_regulation_id_from_citation
from kavo_ferrant.parser.id_regulation.metadata_text import (
    Span,
    TextIndex,
    anchor_positions,
    merge_spans,
    unique_in_order,
)
from kavo_ferrant.utils.id_regulation_constants import (
    ARTICLE_HEADER_CORE,
    ARTICLE_HEADING_FOLLOWER,
    KEPT_IN_FORCE_RE,
    REGULATION_CITATION_RE,
    REVOCATION_ARBITRARY_SCOPE_RE,
    REVOCATION_INDICATOR_ANCHOR,
    REVOCATION_INDICATOR_RE,
    REVOCATION_ITEM_SPLIT_RE,
    REVOCATION_LIST_END_RE,
    REVOCATION_LIST_OPENER_RE,
    REVOCATION_NUMBERED_ITEM_SPLIT_RE,
    REVOCATION_SCOPE_CONNECTOR_RE,
    REVOCATION_SCOPE_UNIT_LEADING_RE,
    REVOCATION_SCOPE_UNIT_RE,
    REVOCATION_SUBJECT_SCOPE_RE,
    REVOCATION_TYPE_PHRASE_SCOPE_RE,
)


_UNSTRUCTURED_WINDOW_MAX_LINES = 6
# A revocation formula holds at most two words before its anchor and four after it.
_REVOCATION_INDICATOR_WORDS_AFTER_ANCHOR = 4
_REVOCATION_INDICATOR_WORDS_BEFORE_ANCHOR = 2
_REVOCATION_LIST_MAX_LENGTH = 4000
_REVOCATION_ARTICLE_BOUND_RE = re.compile("(?m)^" + ARTICLE_HEADER_CORE + r"\s*$")
_INLINE_ARTICLE_HEADING_RE = re.compile(r"\b" + ARTICLE_HEADER_CORE + ARTICLE_HEADING_FOLLOWER)
_HEADING_LEAD_CONTEXT = 16
# A list marker opens a line or follows the colon, semicolon or "dan" before its item; "Pasal 5." ends a sentence.
_LIST_MARKER_END_RE = re.compile(r"(?:^|[\n:;]|\b(?:dan|atau))[ \t]*(?:[A-Za-z]|\d{1,3})\.$")
# A list marker alone on its line, before its dot: "a", "12".
_LONE_MARKER_RE = re.compile(r"[ \t]*(?:[A-Za-z]|\d{1,3})")
_LONE_MARKER_LENGTH = 8
# The last word of a chapter title in capitals ("KETENTUAN PENUTUP").
_CHAPTER_TITLE_END_RE = re.compile(r"(?<![^\W\d_])[A-Z]{2,}$")


def revocation_indicator_spans(index: TextIndex) -> list[Span]:
    return merge_spans(
        [
            (
                index.words_start(position, _REVOCATION_INDICATOR_WORDS_BEFORE_ANCHOR),
                index.words_end(position, _REVOCATION_INDICATOR_WORDS_AFTER_ANCHOR),
            )
            for position in anchor_positions(index.text, REVOCATION_INDICATOR_ANCHOR)
        ]
    )


def extract_revoked_regulations(index: TextIndex) -> list[str]:
    """Ids of the regulations that the indexed text's revocation clauses revoke in their entirety."""
    text = index.text
    revoked: list[str] = []
    floor = 0
    verbs = [
        verb
        for start, end in revocation_indicator_spans(index)
        for verb in REVOCATION_INDICATOR_RE.finditer(text, start, end)
    ]
    for index, verb in enumerate(verbs):
        preceding = text[floor : verb.start()]
        # Regulations kept in force stand before the clause, never in it.
        kept = None
        for kept in KEPT_IN_FORCE_RE.finditer(preceding):
            pass
        if kept is not None:
            preceding = preceding[kept.end() :]
        heading_end = _last_article_heading_end(preceding)
        if heading_end is not None:
            window = preceding[heading_end:]
        else:
            window = _build_unstructured_revocation_window(preceding)
        revoked.extend(_revoked_ids_in_window(window))
        floor = verb.end()
        following = verbs[index + 1].start() if index + 1 < len(verbs) else len(text)
        listed = _revocation_list_after(text, verb.end(), following)
        if listed is not None:
            revoked.extend(_revoked_ids_in_window(text[listed[0] : listed[1]]))
            floor = listed[1]
    return unique_in_order(revoked)


def _revocation_list_after(text: str, verb_end: int, following: int) -> Span | None:
    """The list that a verb ending in a colon announces: up to the full stop that ends it, the next
    article heading or the next revocation verb, and no longer than a list of regulations runs."""
    opener = REVOCATION_LIST_OPENER_RE.match(text, verb_end)
    if opener is None:
        return None
    start = opener.end()
    limit = min(following, start + _REVOCATION_LIST_MAX_LENGTH)
    ends = REVOCATION_LIST_END_RE.finditer(text, start, limit)
    end = next((found.end() for found in ends if not _ends_lone_marker(text, found.start())), limit)
    heading = _REVOCATION_ARTICLE_BOUND_RE.search(text, start, end)
    return start, heading.start() if heading else end


def _ends_lone_marker(text: str, dot: int) -> bool:
    """Whether the dot closes a list marker that stands alone on its line ("a." over its item)."""
    window_start = max(0, dot - _LONE_MARKER_LENGTH)
    newline = text.rfind("\n", window_start, dot)
    if newline == -1 and window_start > 0:
        return False
    return _LONE_MARKER_RE.fullmatch(text, newline + 1, dot) is not None


def _last_article_heading_end(text: str) -> int | None:
    """Where the last article heading of the text ends: a "Pasal N" line, or one that opens its article
    inside a block, after a finished sentence or a chapter title ("... berlaku. Pasal 5 Pada saat ...")."""
    standalone = None
    for standalone in _REVOCATION_ARTICLE_BOUND_RE.finditer(text):
        pass
    inline_end = None
    for heading in _INLINE_ARTICLE_HEADING_RE.finditer(text, standalone.end() if standalone else 0):
        if _opens_article(text, heading.start()):
            inline_end = heading.end()
    if inline_end is not None:
        return inline_end
    return standalone.end() if standalone else None


def _opens_article(text: str, start: int) -> bool:
    end = start
    while end > 0 and text[end - 1].isspace():
        end -= 1
    if end == 0:
        return True
    before = text[max(0, end - _HEADING_LEAD_CONTEXT) : end]
    if before.endswith("."):
        # The dot of a list marker ("b. Pasal 5 Peraturan ...") ends no sentence.
        return _LIST_MARKER_END_RE.search(before) is None
    return _CHAPTER_TITLE_END_RE.search(before) is not None


def _build_unstructured_revocation_window(preceding: str) -> str:
    """The trailing lines that hold the clause: up to six, then only whole-citation lines."""
    lines = preceding.split("\n")
    taken, found = 0, False
    for count in range(1, len(lines) + 1):
        if found and REGULATION_CITATION_RE.search(lines[-count]) is None:
            break
        if not found and count > _UNSTRUCTURED_WINDOW_MAX_LINES:
            break
        taken = count
        # Once a citation is in, the window only grows: it stays in.
        if not found:
            found = REGULATION_CITATION_RE.search("\n".join(lines[-count:])) is not None
    # A type name broken over lines ("Peraturan Pemerintah\nPengganti Undang-Undang") starts a line higher.
    while found and taken < len(lines) and _citation_starts_in_first_line(lines[-taken - 1 :]):
        taken += 1
    return "\n".join(lines[-taken:]) if taken else ""


def _citation_starts_in_first_line(lines: list[str]) -> bool:
    citation = REGULATION_CITATION_RE.search("\n".join(lines))
    return citation is not None and citation.start() < len(lines[0])


def _revoked_ids_in_window(window: str) -> list[str]:
    item_starts = sorted(
        match.start()
        for pattern in (REVOCATION_ITEM_SPLIT_RE, REVOCATION_NUMBERED_ITEM_SPLIT_RE)
        for match in pattern.finditer(window)
    )
    bounds = [0, *item_starts, len(window)]
    revoked = []
    for start, end in zip(bounds, bounds[1:]):
        item = window[start:end]
        citation = REGULATION_CITATION_RE.search(item)
        if citation is None:
            continue
        if (
            is_provision_scoped(item[: citation.start()])
            or is_provision_scoped_after(item[citation.end() :])
            or REVOCATION_TYPE_PHRASE_SCOPE_RE.search(citation.group("type"))
        ):
            continue
        regulation_id = resolve_regulation_id_from_citation(citation)
        if regulation_id:
            revoked.append(regulation_id)
    return revoked


def is_provision_scoped(pre_citation: str) -> bool:
    """Whether the text before a citation ends in locators naming an article or a group."""
    tail = pre_citation.rstrip()
    if not tail:
        return False
    if REVOCATION_ARBITRARY_SCOPE_RE.search(tail) or REVOCATION_SUBJECT_SCOPE_RE.search(tail):
        return True
    seen_anchor = False
    while tail:
        unit = REVOCATION_SCOPE_UNIT_RE.search(tail)
        if unit is not None:
            if unit.group("pasal_num") is not None or unit.group("scope_anchor") is not None:
                seen_anchor = True
            tail = tail[: unit.start()].rstrip()
            continue
        connector = REVOCATION_SCOPE_CONNECTOR_RE.search(tail)
        if connector is None:
            break
        tail = tail[: connector.start()].rstrip()
    return seen_anchor


def is_provision_scoped_after(post_citation: str) -> bool:
    if REVOCATION_ARBITRARY_SCOPE_RE.search(post_citation):
        return True
    unit = REVOCATION_SCOPE_UNIT_LEADING_RE.match(post_citation.lstrip(" ,;"))
    return unit is not None and unit.group("pasal_num") is not None
