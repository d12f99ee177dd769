from __future__ import annotations

import json

import pytest
import roman

from kavo_ferrant.parser import id_regulation
from kavo_ferrant.utils.id_regulation_constants import (
    GROUP_LEVEL_DEPTH,
    INDONESIAN_NUMBER_MAP,
    OPERATION_MAP,
    STRUCTURAL_METADATA_KEYS,
    AmendmentGroupLevel,
    AmendmentOperation,
    NodeLabel,
    RegulationParserMetadataKey,
    RegulationStructure,
    RelationType,
)
from kavo_ferrant.utils.id_regulation_utils import (
    is_known_regulation_structure,
    is_meaningful_title,
    match_article_structural_trailing_re,
    match_ordinal_header_re,
    parse_indonesian_part_number,
    parse_roman_numeral,
    resolve_inline_title,
)
from kavo_ferrant.utils.id_regulation_constants import DECISION_CLAUSE_HEADER_RE


def test_members_stand_for_their_plain_values() -> None:
    assert RegulationStructure.UNKNOWN == "unknown"
    assert {"unknown": 1}[RegulationStructure.UNKNOWN] == 1
    assert json.dumps([NodeLabel.ARTICLE_VERSION, RelationType.HAS_EXPLANATION]) == (
        '["ArticleVersion", "HAS_EXPLANATION"]'
    )
    assert id_regulation.RegulationStructure is RegulationStructure


def test_structural_keys_are_the_per_element_keys_in_order() -> None:
    keys = RegulationParserMetadataKey.structural_keys()
    assert keys == STRUCTURAL_METADATA_KEYS
    assert (len(keys), keys[0], keys[-1]) == (
        24,
        RegulationParserMetadataKey.CHAPTER_NUMBER,
        RegulationParserMetadataKey.INSTRUCTION_NUMBER,
    )
    document_keys = {
        RegulationParserMetadataKey.STRUCTURE,
        RegulationParserMetadataKey.TITLE,
        RegulationParserMetadataKey.VERSION_TAG,
        RegulationParserMetadataKey.AMENDS_REGULATION,
    }
    assert not document_keys & set(keys)
    assert len(RegulationParserMetadataKey) == 41
    assert (RegulationParserMetadataKey.ID, RegulationParserMetadataKey.VERSION_TAG) == (
        "regulation_id",
        "version_tag",
    )


def test_lookup_tables() -> None:
    assert OPERATION_MAP["disisipkan"] is OPERATION_MAP["ditambahkan"] is AmendmentOperation.INSERT
    assert GROUP_LEVEL_DEPTH[AmendmentGroupLevel.PART] == 1
    assert GROUP_LEVEL_DEPTH[AmendmentGroupLevel.SUBPARAGRAPH] == 3
    assert not {"belas", "puluh", "pertama", "dua belas"} & set(INDONESIAN_NUMBER_MAP)
    assert list(RelationType)[-1] == "HAS_EXPLANATION" and len(RelationType) == 15


@pytest.mark.parametrize(
    ("value", "known"),
    [("unknown", False), (RegulationStructure.UNKNOWN, False), (None, True), ("", True), ("body", True)],
)
def test_is_known_regulation_structure(value: object, known: bool) -> None:
    assert is_known_regulation_structure(value) is known


@pytest.mark.parametrize(
    ("text", "accepted"),
    [
        pytest.param("BAB I KETENTUAN UMUM Pasal 1", True, id="upper-case-title"),
        pytest.param("Bagian Kesatu Umum dan lainnya Pasal 2", False, id="prose-title"),
        pytest.param("Paragraf 1 Pasal 3", True, id="empty-title"),
        pytest.param("Bagian Kedua Persyaratan teknis Pasal 4", True, id="exactly-half-capitalised"),
        pytest.param("Pasal 4", False, id="no-structural-heading"),
    ],
)
def test_match_article_structural_trailing_re(text: str, accepted: bool) -> None:
    assert (match_article_structural_trailing_re(text) is not None) is accepted


@pytest.mark.parametrize(
    ("text", "accepted"),
    [
        ("KESATU", True),
        ("Kesatu", True),
        ("KESATU:Menetapkan tarif", True),
        ("Kesatu:Menetapkan tarif", False),
        ("Kesatu : Menetapkan tarif", True),
        ("Kesatu:   ", True),
    ],
)
def test_match_ordinal_header_re_accepts_a_glued_colon_only_after_capitals(
    text: str, accepted: bool
) -> None:
    match = match_ordinal_header_re(DECISION_CLAUSE_HEADER_RE, "clause_number", text)
    assert (match is not None) is accepted


@pytest.mark.parametrize(
    ("text", "number"),
    [
        ("Pertama", 1),
        ("PERTAMA", 1),
        ("Kesatu", 1),
        ("Kesebelas", 11),
        ("keduabelas", 12),
        ("kedua belas", 12),
        ("kesepuluh", 10),
        ("Kedua puluh", 20),
        ("kedua puluh satu", 21),
        ("Ketiga puluh dua", 32),
        ("ketentuan umum", None),
        ("", None),
        ("   ", None),
    ],
)
def test_parse_indonesian_part_number(text: str, number: int | None) -> None:
    assert parse_indonesian_part_number(text) == number


@pytest.mark.parametrize(
    ("text", "number"),
    [(" iv ", 4), ("MCMXCIX", 1999), ("", None), ("IIII", None), ("IC", None), ("ABC", None), (None, None), (4, None)],
)
def test_parse_roman_numeral(text: object, number: int | None) -> None:
    assert parse_roman_numeral(text) == number


def test_parse_roman_numeral_uses_the_strict_parser() -> None:
    assert parse_roman_numeral("XLII") == roman.fromRoman("XLII") == 42


@pytest.mark.parametrize(
    ("text", "meaningful", "resolved"),
    [
        ("", False, None),
        ("-- . --", False, None),
        ("1", True, "1"),
        ("\u00e9", True, "\u00e9"),
        ("  Ketentuan Umum  ", True, "Ketentuan Umum"),
    ],
)
def test_inline_titles(text: str, meaningful: bool, resolved: str | None) -> None:
    assert is_meaningful_title(text) is meaningful
    assert resolve_inline_title(text) == resolved


def test_resolve_inline_title_of_no_value() -> None:
    assert resolve_inline_title(None) is None
