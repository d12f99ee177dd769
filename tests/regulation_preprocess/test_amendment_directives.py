from __future__ import annotations

import pytest

from kavo_ferrant.parser.id_regulation.parser_utils import (
    AmendmentGroupTarget,
    _parse_group_reference,
    extract_amendment_group_subject,
    extract_amendment_target,
    match_amendment_container,
    match_amendment_directive,
    match_amendment_group_header,
    read_directive_scope,
    resolve_amendment_operation,
)
from kavo_ferrant.utils.id_regulation_constants import (
    AMENDMENT_GROUP_LOCATIVE_RE,
    AMENDMENT_OPERATION_RE,
    AmendmentGroupLevel as Level,
    AmendmentOperation as Op,
)


@pytest.mark.parametrize(
    ("text", "expected"),
    [("1. Ketentuan Pasal 5 diubah sebagai berikut:", "1"), ("1.Pasal 5 dihapus.", "1"), ("1. . Ketentuan Pasal 5", "1"),
     ("12. Di antara Pasal 3 dan Pasal 4 disisipkan", "12"), ("199. Dihapus.", None), ("1. ketentuan Pasal 5", None),
     ("Ketentuan Pasal 5 diubah", None)],
)  # fmt: skip
def test_amendment_directive(text: str, expected: str | None) -> None:
    match = match_amendment_directive(text)
    assert (match and match.group(1)) == expected


@pytest.mark.parametrize(
    ("text", "operation", "verb"),
    [("Ketentuan Pasal 5 ayat (2) dihapus.", Op.UPDATE, "dihapus"), ("Pasal 9 dihapus.", Op.DELETE, "dihapus"),
     ("Ketentuan Pasal 5 DIUBAH sebagai berikut", Op.UPDATE, "DIUBAH"),
     ("Di antara Pasal 6 dan Pasal 7 disisipkan 1 pasal", Op.INSERT, "disisipkan"),
     ("Ketentuan Pasal 5 berbunyi", None, None), ("Ketentuan Angka 3 Pasal 5", Op.UPDATE, None)],
)  # fmt: skip
def test_amendment_operation(text: str, operation: Op | None, verb: str | None) -> None:
    found, match = resolve_amendment_operation(text)
    assert (found, match and match.group(1)) == (operation, verb)


def test_a_given_verb_match_is_used_as_it_is() -> None:
    other = AMENDMENT_OPERATION_RE.search("dihapus")
    assert resolve_amendment_operation("Pasal 9 diubah.", other) == (Op.DELETE, other)


def directive(text: str) -> tuple[str, Op | None, object]:
    operation, verb = resolve_amendment_operation(text)
    return text, operation, verb


@pytest.mark.parametrize(
    ("text", "target", "scope"),
    [
        pytest.param("Di antara Pasal 20 dan Pasal 21 disisipkan 1 (satu) Bagian, yakni Bagian Kesatu A", None,
                     (set(), True), id="group-insert"),
        pytest.param("Di antara Pasal 6 dan Pasal 7 disisipkan 1 (satu) pasal, yakni Pasal 6A sebagai berikut:", "6A",
                     ({"6A"}, False), id="article-insert"),
        pytest.param("Di antara Pasal 6 dan Pasal 7 disisipkan 2 (dua) pasal, yakni Pasal 6A dan Pasal 6B", "6B",
                     ({"6A", "6B"}, False), id="two-article-insert"),
        pytest.param("Ketentuan Pasal 7 dan Pasal 8 diubah sebagai berikut:", "7", ({"7", "8"}, False), id="update"),
        pytest.param("Ketentuan BAB V diubah sehingga berbunyi sebagai berikut:", None, (set(), True),
                     id="chapter-update"),
        pytest.param("Ketentuan pasal 5 diubah", None, (set(), False), id="lower-case-article"),
        pytest.param("Setelah Pasal 9 ditambahkan 1 (satu) bagian, yakni Bagian Kedua tentang Pasal 9A", None,
                     ({"9A"}, True), id="part-insert"),
    ],
)
def test_target_and_scope(text: str, target: str | None, scope: tuple[set[str], bool]) -> None:
    assert extract_amendment_target(*directive(text)) == target
    articles, targets_group = read_directive_scope(*directive(text))
    assert isinstance(articles, frozenset)
    assert (set(articles), targets_group) == scope


def test_insert_without_verb_match_reads_the_whole_text() -> None:
    assert extract_amendment_target("Pasal 1 disisipkan 2 (dua) angka, yakni angka 4a dan angka 4b", Op.INSERT) == "1"


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("Beberapa ketentuan dalam Undang-Undang Nomor 7 Tahun 2021 tentang Harmonisasi diubah sebagai berikut:",
                     "Undang-Undang Nomor 7 Tahun 2021", id="omnibus"),
        pytest.param("Ketentuan dalam Peraturan Pemerintah Nomor 5 Tahun 2021 diubah:   ",
                     "Peraturan Pemerintah Nomor 5 Tahun 2021", id="trailing-spaces"),
        pytest.param("Ketentuan dalam Undang-Undang Nomor 7 Tahun 2021: diubah sebagai berikut:", None,
                     id="two-colons"),
        pytest.param("Ketentuan dalam Undang-Undang Nomor 7 Tahun 2021 diubah: lagi", None, id="colon-not-last"),
        pytest.param("1. Ketentuan Undang-Undang Nomor 7 Tahun 2021 diubah:", None, id="numbered-directive"),
        pytest.param("Beberapa ketentuan dalam Undang-Undang tentang Pajak diubah sebagai berikut:", None,
                     id="no-number-and-year"),
    ],
)
def test_amendment_container(text: str, expected: str | None) -> None:
    assert match_amendment_container(text) == expected


@pytest.mark.parametrize(
    ("text", "expected"),
    [("BAB IV PENGAWASAN", (Level.CHAPTER, "4", "PENGAWASAN")), ("Bagian Kedua", (Level.PART, "2", None)),
     ("Bagian Kedua Puluh Satu Pemeriksaan", (Level.PART, "21", "Pemeriksaan")),
     ("Paragraf 3 Izin", (Level.PARAGRAPH, "3", "Izin")), ("Subparagraf 2 . . .", (Level.SUBPARAGRAPH, "2", None)),
     ("BAB IIII", (Level.CHAPTER, None, None)), ("Pasal 5", None)],
)  # fmt: skip
def test_group_header(text: str, expected: tuple | None) -> None:
    assert match_amendment_group_header(text) == expected


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("6. Judul Bagian Kesatu Pengawasan dalam BAB IV PENGAWASAN DAN PEMERIKSAAN dihapus.",
                     (Level.PART, "1", "4", None, None), id="part-in-chapter"),
        pytest.param("Judul BAB IV dihapus.", (Level.CHAPTER, "4", None, None, None), id="unnumbered-chapter"),
        pytest.param("2. Judul Subparagraf 1 dalam Paragraf 3 dalam Bagian Kedua dalam BAB V diubah",
                     (Level.SUBPARAGRAPH, "1", "5", "2", "3"), id="subparagraph-in-all"),
        pytest.param("2. Judul Paragraf 1 dalam Bab Ill dalam BAB II dalam BAB III diubah",
                     (Level.PARAGRAPH, "1", "2", None, None), id="unparsable-locative-skipped"),
        pytest.param("Judul BAB IV dalam Bagian Kedua diubah", (Level.CHAPTER, "4", None, None, None),
                     id="part-does-not-enclose-chapter"),
        pytest.param("Judul Bab Ill dihapus.", None, id="unparsable-target"),
        pytest.param("1. Ketentuan Pasal 5 diubah", None, id="article-subject"),
    ],
)
def test_group_subject(text: str, expected: tuple | None) -> None:
    target = extract_amendment_group_subject(text)
    assert target == expected
    if target is not None:
        assert isinstance(target, AmendmentGroupTarget) and isinstance(target.level, Level)


def test_group_reference_of_a_locative_match() -> None:
    assert _parse_group_reference(AMENDMENT_GROUP_LOCATIVE_RE.search("dalam Bagian Ketiga")) == (Level.PART, "3")
    assert _parse_group_reference(AMENDMENT_GROUP_LOCATIVE_RE.search("dalam Paragraf 12")) == (Level.PARAGRAPH, "12")
