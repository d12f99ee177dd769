from __future__ import annotations

import pytest

from kavo_ferrant.parser.id_regulation.parser_utils import (
    count_structural_anchors,
    has_structure,
    is_amendment_explanation_item_boundary,
    is_enactment_tail_start,
    is_explanation_angka_catchword,
    is_page_foot_catchword,
    is_tetap_only,
    match_article_header,
    match_explanation_article,
    num_to_str,
)
from kavo_ferrant.utils.id_regulation_constants import SUBPARAGRAPH_RE, RegulationStructure

STRUCTURE = "regulation_structure"


def tagged(*tags: object) -> list[dict]:
    return [{"metadata": {STRUCTURE: tag}} for tag in tags]


def test_structural_anchors_and_structures() -> None:
    elements = [
        *tagged(RegulationStructure.ARTICLE_HEADER, "chapter_header", RegulationStructure.BODY, None),
        {"metadata": None},
        {},
        {"metadata": {}},
    ]
    assert count_structural_anchors(elements) == 2
    assert count_structural_anchors([]) == 0
    assert has_structure(elements, "article_header") and has_structure(elements, RegulationStructure.CHAPTER_HEADER)
    assert not has_structure(elements, RegulationStructure.ANNEX) and not has_structure([], "body")


@pytest.mark.parametrize(
    ("text", "expected"),
    [("ditetapkan di Jakarta", True), ("Agar setiap orang mengetahuinya, memerintahkan", True),
     ("LEMBARAN NEGARA REPUBLIK INDONESIA", True), ("lembaran negara republik", False),
     (" Ditetapkan di Jakarta", False)],
)  # fmt: skip
def test_enactment_tail_start(text: str, expected: bool) -> None:
    assert is_enactment_tail_start(text) is expected


@pytest.mark.parametrize(
    ("text", "expected"),
    [("Pasal 5", "5"), ("Pasal5", "5"), ("Pasal 5A", "5A"), ("Pasal 5 Ketentuan umum", "5"),
     ("Pasal 5 Ayat (1) berlaku", "5"), ("Pasal 5 ayat (2) berlaku", None), ("Pasal 5.", "5"),
     ("PASAL 5", "5"), ("Pasal 5 .", "5"), ("Pasal 5. ayat (2)", None), ("Pasal 5 . . .", None),
     ("Pasal 5...", None)],
)  # fmt: skip
def test_article_header(text: str, expected: str | None) -> None:
    match = match_article_header(text)
    assert (match and match.group(1)) == expected


@pytest.mark.parametrize(
    ("text", "expected"),
    [("Pasal 12", "12"), ("Pasal i Angka 1", "I-1"), ("Pasal II Angka 14", "II-14"), ("Pasal II", None),
     ("Cukup jelas.", None)],
)  # fmt: skip
def test_explanation_article(text: str, expected: str | None) -> None:
    assert match_explanation_article(text) == expected


@pytest.mark.parametrize(
    ("text", "expected"),
    [("3. Ketentuan Pasal 8 tetap.", True), ("3. Ketentuan Pasal 8. Tetap", False), ("Ketentuan Pasal 8 tetap.", False),
     ("3. Ketentuan Pasal 8 tetap dan Pasal 9 diubah", False)],
)  # fmt: skip
def test_tetap_only(text: str, expected: bool) -> None:
    assert is_tetap_only(text) is expected


@pytest.mark.parametrize(
    ("text", "expected"),
    [("Subparagraf 2 . . .", True), ("Subparagraf 2", False), ("Subparagraf 2 Pengawasan", False)],
)
def test_page_foot_catchword(text: str, expected: bool) -> None:
    assert is_page_foot_catchword(SUBPARAGRAPH_RE.match(text)) is expected


def test_num_to_str() -> None:
    assert (num_to_str(0), num_to_str(12), num_to_str(None)) == ("0", "12", None)


@pytest.mark.parametrize(
    ("text", "expected"),
    [("", True), ("   ", True), ("Angka 3 . . .", True), ("Angka 3 Pasal 49 diubah", True), ("Pasal I Angka 2", True),
     ("Pasal II", True), ("Pasal26", True), ("Pasal 35B", True), ("Cukup jelas.", False), ("Huruf a", False),
     ("angka 3", False)],
)  # fmt: skip
def test_amendment_explanation_item_boundary(text: str, expected: bool) -> None:
    assert is_amendment_explanation_item_boundary(text) is expected


@pytest.mark.parametrize(
    ("following", "expected"),
    [
        pytest.param(["SK No 12 A", "Angka 3 Pasal 49"], True, id="stamp-then-fused-marker"),
        pytest.param(["[image_p2_1]", "Angka 3"], True, id="image-then-marker"),
        pytest.param(["- 5 -", "Angka 3 . . ."], True, id="page-number-then-leader"),
        pytest.param(["Angka 4"], False, id="other-number"),
        pytest.param(["Cukup jelas."], False, id="body"),
        pytest.param([], False, id="empty"),
        pytest.param(["- 5 -"], False, id="only-chrome"),
    ],
)
def test_explanation_angka_catchword(following: list[str], expected: bool) -> None:
    assert is_explanation_angka_catchword(3, following) is expected
