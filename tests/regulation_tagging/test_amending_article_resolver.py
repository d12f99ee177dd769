"""The omnibus pre-pass: which content elements belong to an Arabic amending article."""

from __future__ import annotations

import pytest

from kavo_ferrant.parser.id_regulation.amending_article_resolver import (
    AmendingArticle,
    _AmendingArticleResolver,
    _build_next_article_numbers,
    resolve_amending_articles,
)

OPENER = "Beberapa ketentuan dalam Undang-Undang Nomor 24 Tahun 2004 tentang Penjaminan diubah sebagai berikut:"
HOST_4 = AmendingArticle("4", "UU 24/2004")


def resolved(texts: list[str]) -> dict[int, AmendingArticle]:
    return resolve_amending_articles(texts)


TYPICAL = [
    "Pasal 4",
    OPENER,
    "1. Ketentuan Pasal 7 diubah sehingga berbunyi sebagai berikut:",
    "Pasal 7",
    "(1) Setiap bank wajib menjadi peserta.",
    "2. Ketentuan Pasal 8 dihapus.",
    "Pasal 5",
    "Pasal 6",
]


@pytest.mark.parametrize(
    ("texts", "indexes"),
    [
        pytest.param(TYPICAL, {1, 2, 3, 4, 5}, id="successor closes"),
        pytest.param([*TYPICAL[:5], "2. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:", "Pasal 5", "Isi.",
                      "Pasal 5"], {1, 2, 3, 4, 5, 6, 7}, id="named successor is payload until restated"),
        pytest.param([*TYPICAL[:3], "Pasal 4A", "Pasal 9", "Isi."], {1, 2, 3, 4, 5}, id="other headers stay inside"),
        pytest.param([*TYPICAL[:5], "2. Ketentuan Pasal 5 dihapus.", "Pasal 5", "Pasal 6"], {1, 2, 3, 4, 5, 6, 7},
                     id="unrestated target swallows the host"),
        pytest.param([*TYPICAL[:5], "BAB III", "KETENTUAN PENUTUP", "Pasal 5"], {1, 2, 3, 4},
                     id="host heading closes"),
        pytest.param([*TYPICAL[:2], "4. Ketentuan BAB V diubah sehingga berbunyi sebagai berikut:", "BAB V",
                      "PENGAWASAN", "BAB VI", "Pasal 30"], {1, 2, 3, 4}, id="group directive keeps one heading"),
        pytest.param([*TYPICAL[:5], "BAB III"], {1, 2, 3, 4}, id="heading with no article after it"),
        pytest.param([OPENER, "Pasal 1", "Isi."], set(), id="opener in the preamble"),
        pytest.param(["- 12 - Pasal 4", OPENER, "Isi."], {1, 2}, id="leading page number"),
        pytest.param([], set(), id="no texts"),
    ],
)  # fmt: skip
def test_resolved_indexes(texts, indexes) -> None:
    assert set(resolved(texts)) == indexes


def test_records_of_one_article_are_one_object() -> None:
    result = resolved(TYPICAL)
    assert result[1] == HOST_4 and all(result[index] is result[1] for index in range(1, 6))


@pytest.mark.parametrize(
    ("stop"), ["PENJELASAN", "Pasal II", "Ditetapkan di Jakarta"],
)
def test_hard_stops_end_the_article(stop) -> None:
    result = resolved([*TYPICAL[:4], stop, "Isi."])
    assert set(result) == {1, 2, 3}


def test_second_opener_cites_a_new_regulation_under_the_last_header() -> None:
    second = "Ketentuan dalam Undang-Undang Nomor 7 Tahun 1992 tentang Perbankan diubah sebagai berikut:"
    result = resolved([*TYPICAL[:4], second, "Isi."])
    assert result[4] == AmendingArticle("7", "UU 7/1992") and result[5] is result[4]


def test_hard_stop_keeps_the_last_header_as_host() -> None:
    result = resolved([*TYPICAL[:5], "PENJELASAN", OPENER, "Isi."])
    assert set(result) == {1, 2, 3, 4, 6, 7}
    assert result[6] == AmendingArticle("7", "UU 24/2004")


def test_unresolvable_citation_still_opens() -> None:
    opener = "Beberapa ketentuan dalam Peraturan Nomor 3 Tahun 2004 tentang Sesuatu diubah sebagai berikut:"
    assert resolved(["Pasal 4", opener, "Isi."]) == {1: AmendingArticle("4", None), 2: AmendingArticle("4", None)}


def test_a_lettered_host_is_never_closed_by_a_successor() -> None:
    result = resolved(["Pasal 4A", OPENER, "Isi.", "Pasal 5", "Isi."])
    assert set(result) == {1, 2, 3, 4}


def test_next_article_numbers() -> None:
    assert _build_next_article_numbers(["Pasal 1", "Isi", "Pasal 2A", "Isi"]) == ["2A", "2A", None, None]


def test_resolver_consumes_one_text_at_a_time() -> None:
    resolver = _AmendingArticleResolver(TYPICAL)
    for index, text in enumerate(TYPICAL[:3]):
        resolver.consume(index, text)
    assert resolver.amending_articles == {1: HOST_4, 2: HOST_4}
