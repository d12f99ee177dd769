from __future__ import annotations

import datetime
import logging
import random
import re

import pytest

from kavo_ferrant.parser.id_regulation.metadata_amendments import (
    amendment_declaration_spans,
    derive_amends_regulation,
    extract_amended_regulations,
    find_amendment_item_body_spans,
    find_amendment_quoted_payload_spans,
    qualify_amends_regulation,
    strip_amendment_item_body,
)
from kavo_ferrant.parser.id_regulation.metadata_citations import get_citation_year, resolve_regulation_id_from_citation
from kavo_ferrant.parser.id_regulation.metadata_dates import (
    effective_date_spans,
    extract_dates,
    parse_id_date,
    place_and_date_spans,
)
from kavo_ferrant.parser.id_regulation.metadata_extractor import extract_regulation_metadata, resolve_regulation_reference
from kavo_ferrant.parser.id_regulation.metadata_identifiers import build_regulation_id, build_version_tag
from kavo_ferrant.parser.id_regulation.metadata_legal_bases import extract_legal_bases
from kavo_ferrant.parser.id_regulation.metadata_number import (
    extract_regulation_number_candidates,
    resolve_regulation_number,
    synthesize_number_year,
)
from kavo_ferrant.parser.id_regulation.metadata_revocations import (
    extract_revoked_regulations,
    is_provision_scoped,
    is_provision_scoped_after,
    revocation_indicator_spans,
)
from kavo_ferrant.parser.id_regulation.metadata_text import TextIndex, search_in_spans, truncate_at_first_lowercase_line
from kavo_ferrant.parser.id_regulation.metadata_type import extract_legislation_sub_type, extract_legislation_type
from kavo_ferrant.parser.id_regulation.models import LegislationType as T
from kavo_ferrant.utils import id_regulation_constants as C
from kavo_ferrant.utils.id_regulation_constants import REGULATION_CITATION_RE

D = datetime.date
DATES_LOGGER = "kavo_ferrant.parser.id_regulation.metadata_dates"


# --- Title, subject and amendment flag ---------------------------------------


@pytest.mark.parametrize(
    ("text", "kept"),
    [
        ("PERATURAN\nNOMOR 1\nyang berisi\nLAGI", "PERATURAN\nNOMOR 1"),
        ("bahwa ini\nPERATURAN", ""),
        ("PERATURAN\n\nNOMOR 1 2021", "PERATURAN\n\nNOMOR 1 2021"),
    ],
)
def test_truncate_at_first_lowercase_line(text: str, kept: str) -> None:
    assert truncate_at_first_lowercase_line(text) == kept


def _words_end_by_re(text: str, position: int, words_after: int) -> int:
    """words_end read off Python's own \\S+ matches."""
    words = [match.span() for match in re.finditer(r"\S+", text)]
    index = max((i for i, (start, _) in enumerate(words) if start <= position), default=-1)
    inside = index >= 0 and words[index][1] > position
    last = min(index + words_after, len(words) - 1)
    return position if last < 0 or (not inside and last == index) else words[last][1]


@pytest.mark.parametrize(
    "text",
    [
        "",
        "   ",
        "Pasal 1 ayat (2)",
        "  dua\n\nspasi  ",
        "no\u00a0break\u3000ideographic\u2028line",
        "file\x1cgroup\x1dunit\x1fnext\x85end",
        "zero\u200bwidth\ufeffmarks",
        "lone \ud800 surrogate",
    ],
    ids=["empty", "spaces", "plain", "newlines", "unicode-spaces", "separators", "not-spaces", "surrogate"],
)
def test_word_windows_follow_python_whitespace(text: str) -> None:
    index = TextIndex(text)
    for position in range(len(text) + 1):
        for words_after in range(3):
            assert index.words_end(position, words_after) == _words_end_by_re(text, position, words_after)


@pytest.mark.parametrize(
    ("opening", "title", "about", "is_amendment"),
    [
        pytest.param(
            "PERATURAN MENTERI KEUANGAN REPUBLIK INDONESIA\nNOMOR 112/PMK.03/2022\nTENTANG\n"
            "PERUBAHAN ATAS PERATURAN MENTERI KEUANGAN NOMOR 18/PMK.03/2021\n"
            "DENGAN RAHMAT TUHAN YANG MAHA ESA",
            "PERATURAN MENTERI KEUANGAN REPUBLIK INDONESIA NOMOR 112/PMK.03/2022 TENTANG "
            "PERUBAHAN ATAS PERATURAN MENTERI KEUANGAN NOMOR 18/PMK.03/2021",
            "PERUBAHAN ATAS PERATURAN MENTERI KEUANGAN NOMOR 18/PMK.03/2021",
            True,
            id="amending-ministerial-regulation",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 6 TAHUN 2023\nTENTANG\nPENETAPAN PERATURAN PEMERINTAH "
            "PENGGANTI UNDANG-UNDANG NOMOR 2 TAHUN 2022 TENTANG CIPTA KERJA MENJADI UNDANG-UNDANG\nMenimbang",
            "UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 6 TAHUN 2023 TENTANG PENETAPAN PERATURAN PEMERINTAH "
            "PENGGANTI UNDANG-UNDANG NOMOR 2 TAHUN 2022 TENTANG CIPTA KERJA MENJADI UNDANG-UNDANG",
            "PENETAPAN PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG NOMOR 2 TAHUN 2022 TENTANG CIPTA KERJA "
            "MENJADI UNDANG-UNDANG",
            False,
            id="ratification-is-no-amendment",
        ),
        pytest.param(
            "KEPUTUSAN MENTERI\nNOMOR 5\nTENTANG TARIF - ,\nMengingat",
            "KEPUTUSAN MENTERI NOMOR 5 TENTANG TARIF",
            "TARIF",
            False,
            id="trailing-commas-hyphens",
        ),
        pytest.param(
            "KEPUTUSAN MENTERI\nNOMOR 5 TENTANG :\nMengingat",
            "KEPUTUSAN MENTERI NOMOR 5 TENTANG",
            "",
            False,
            id="trailing-colon",
        ),
        # The type word inside prose names no regulation; the heading after it does.
        pytest.param(
            "Menurut peraturan yang berlaku\nPERATURAN X",
            "PERATURAN X",
            "",
            False,
            id="type-word-inside-prose",
        ),
        pytest.param(
            "PERATURAN PRESIDEN\nNOMOR 1 TAHUN 2020\nTENTANG PAJAK\nbahwa dalam rangka",
            "PERATURAN PRESIDEN NOMOR 1 TAHUN 2020 TENTANG PAJAK",
            "PAJAK",
            False,
            id="body-prose-ends-the-heading",
        ),
    ],
)
def test_title_subject_and_amendment_flag(
    opening: str, title: str, about: str, is_amendment: bool
) -> None:
    record = extract_regulation_metadata(opening, "/data/doc.pdf")
    assert (record.title, record.about, record.is_amendment) == (title, about, is_amendment)


def test_title_falls_back_to_the_file_stem() -> None:
    record = extract_regulation_metadata("x" * 3000 + " PERATURAN", "/data/PP_36_2021.pdf")
    assert record.title == "PP_36_2021"
    assert record.about == ""


def test_title_number_outranks_the_header_number() -> None:
    text = "PERATURAN MENTERI KEUANGAN\nNOMOR 112/PMK.03/2022\nNOMOR 5 TAHUN 2020\nMenimbang"
    assert extract_regulation_metadata(text, "x.pdf").regulation_number == "112/PMK.03/2022"


def test_a_plain_title_number_gives_way_to_the_header_window() -> None:
    text = "PERATURAN PEMERINTAH\nNOMOR 36 TAHUN 2021\nTENTANG PENGUPAHAN\nMenimbang"
    record = extract_regulation_metadata(text, "x.pdf")
    assert (record.regulation_number, record.year, record.regulation_id) == ("36/2021", 2021, "PP 36/2021")


# --- Legislation type and sub-type ---------------------------------------------


@pytest.mark.parametrize(
    ("number", "text", "legislation_type"),
    [
        pytest.param("11/POJK.03/2022", "PERATURAN MENTERI NOMOR 1", T.POJK, id="number-code-pojk"),
        pytest.param("5/PBI.1/2021", "", T.PBI, id="number-code-pbi"),
        pytest.param("1/seojk.02/2021", "", T.SE, id="number-code-seojk"),
        pytest.param(
            "112/PMK.03/2022",
            "PERATURAN MENTERI KEUANGAN REPUBLIK INDONESIA\nNOMOR 112/PMK.03/2022",
            T.PERMEN,
            id="pmk-code-is-not-conclusive",
        ),
        pytest.param(
            "2/2022",
            "PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 2 TAHUN 2022",
            T.PERPPU,
            id="tie-goes-to-the-earlier-rule",
        ),
        pytest.param(
            "36/2021",
            "PERATURAN PEMERINTAH REPUBLIK INDONESIA NOMOR 36 TAHUN 2021 TENTANG PERUBAHAN ATAS UNDANG-UNDANG",
            T.PP,
            id="subject-after-nomor-ignored",
        ),
        pytest.param("", "SALINAN KEPUTUSAN MENTERI KEUANGAN NOMOR 1", T.KEP, id="leading-words"),
        pytest.param(
            "", "PERATURAN BADAN PENYELENGGARA JAMINAN SOSIAL KESEHATAN NOMOR 1 TAHUN 2020", T.PERBPJS, id="bpjs"
        ),
        pytest.param(
            "UNKNOWN", "UNDANG-UNDANG DASAR NEGARA REPUBLIK INDONESIA TAHUN 1945\nMenimbang", T.UUD, id="constitution"
        ),
        pytest.param("", "PERATURAN PEMERINTAH tanpa angka", T.UNKNOWN, id="no-nomor"),
        pytest.param(
            "",
            "PERATURAN PEMERINTAH\nLEMBARAN NEGARA REPUBLIK INDONESIA TAHUN 2019 NOMOR 75",
            T.UNKNOWN,
            id="only-a-gazette-nomor",
        ),
        pytest.param("", "PERATURAN\nMENTERI KEUANGAN NOMOR 5", T.PERMEN, id="type-phrase-broken-by-a-line"),
        pytest.param("", "", T.UNKNOWN, id="empty"),
    ],
)
def test_legislation_type(number: str, text: str, legislation_type: T) -> None:
    assert extract_legislation_type(number, text) is legislation_type


@pytest.mark.parametrize(
    ("legislation_type", "text", "sub_type"),
    [
        (T.PERMEN, "PERATURAN MENTERI KEUANGAN REPUBLIK INDONESIA NOMOR 112/PMK.03/2022 TENTANG", "KEUANGAN"),
        (T.PERPPU, "PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 2", None),
        (T.PERBPJS, "PERATURAN BADAN PENYELENGGARA JAMINAN SOSIAL KESEHATAN NOMOR 1 TAHUN 2020", "KESEHATAN"),
        (T.UUD, "UNDANG-UNDANG DASAR NEGARA REPUBLIK INDONESIA TAHUN 1945", None),
        (T.PERMEN, "PERATURAN\nMENTERI KEUANGAN NOMOR 5", "KEUANGAN"),
        (T.SE, "SURAT EDARAN MENTERI KESEHATAN NOMOR 4", "MENTERI KESEHATAN"),
        (T.SE, "SURAT EDARAN " + "SANGAT " * 20 + "NOMOR 1", None),
        (T.PERMEN, "PERATURAN MENTERI ATAS USUL NOMOR 1", None),
        (T.PERMEN, "Peraturan Menteri Kesehatan", "KESEHATAN"),
        ("Permen", "PERATURAN MENTERI AGAMA RI NOMOR 1", "AGAMA"),
        (T.UNKNOWN, "PERATURAN MENTERI KEUANGAN", None),
        (T.PERMEN, "", None),
    ],
)
def test_legislation_sub_type(legislation_type: T | str, text: str, sub_type: str | None) -> None:
    assert extract_legislation_sub_type(legislation_type, text) == sub_type


# --- Number and year -----------------------------------------------------------


@pytest.mark.parametrize(
    ("text", "candidates"),
    [
        ("Nomor: PER-5/PJ/2020", ["PER-5/PJ/2020"]),
        ("NOMOR 21/9/PBI/2019", ["21/9/PBI/2019"]),
        ("NOMOR 36 TAHUN 2021", []),
        ("sebagaimana Nomor 112 / PMK.03 / 2022.", ["112/PMK.03/2022"]),
        ("(Lembaran Negara Tahun 2019 Nomor 75/A/2019)", []),
        ("Putusan Mahkamah Konstitusi Nomor 91/PUU-XVIII/2020", []),
        ("NOMOR 5/PJ/2020 dan NOMOR 5/PJ/2020", ["5/PJ/2020", "5/PJ/2020"]),
        ("", []),
    ],
)
def test_number_candidates(text: str, candidates: list[str]) -> None:
    assert extract_regulation_number_candidates(text) == candidates


@pytest.mark.parametrize(
    ("text", "number"),
    [
        ("NOMOR PM 6 TAHUN 2025", "PM 6/2025"),
        ("NOMOR I TAHUN 2025", "I/2025"),
        ("NOMOR pm 6 TAHUN 2025", None),
        ("NOMOR 5 PRP. TAHUN 1959", "5/1959"),
        ("NOMOR PM\n6 TAHUN 2025 dan NOMOR 7 TAHUN 2020", "PM 6/2025"),
        ("NOMOR 7 TAHUN 2020 dan NOMOR PM 6 TAHUN 2025", "7/2020"),
        ("", None),
    ],
)
def test_synthesize_number_year(text: str, number: str | None) -> None:
    assert synthesize_number_year(text) == number


@pytest.mark.parametrize(
    ("title_number", "header_number", "candidates", "text", "resolved"),
    [
        (None, None, ["PER-5/PJ/2020"], "", ("PER-5/PJ/2020", 2020)),
        ("1999/KMK.01/2020", None, [], "", ("1999/KMK.01/2020", 1999)),
        ("112/PMK.03/2022", "36/2021", ["1/X/2000"], "", ("112/PMK.03/2022", 2022)),
        (None, "36/2021", ["1/X/2000"], "", ("36/2021", 2021)),
        (None, None, [], "x NOMOR 7 TAHUN 2020", ("7/2020", 2020)),
        (None, None, ["5/PJ/XX"], "Tahun 2018", ("5/PJ/XX", 2018)),
        (None, None, [], "", ("UNKNOWN", 0)),
    ],
)
def test_resolve_regulation_number(
    title_number: str | None,
    header_number: str | None,
    candidates: list[str],
    text: str,
    resolved: tuple[str, int],
) -> None:
    assert resolve_regulation_number(title_number, header_number, candidates, text) == resolved


# --- Dates ------------------------------------------------------------------------

_TAIL_PADDING = "\n" + "isi pasal. " * 500 + "\n"


@pytest.mark.parametrize(
    ("text", "dates"),
    [
        pytest.param(
            "Ditetapkan di Jakarta\npada tanggal 2 Februari 2021", (D(2021, 2, 2), None, None), id="signing"
        ),
        pytest.param(
            "DITETAPKAN DI JAKARTA PADA TANGGAL 2 FEBRUARI 2021", (D(2021, 2, 2), None, None), id="upper-case"
        ),
        pytest.param(
            "Ditetapkan di dalam rapat\npada tanggal 2 Februari 2021", (None, None, None), id="place-dalam"
        ),
        pytest.param(
            "Ditetapkan di Jakarta pada tanggal 1 Maret 2020"
            + _TAIL_PADDING
            + "Disahkan di Jakarta pada tanggal 3 Maret 2020",
            (D(2020, 3, 1), None, None),
            id="ditetapkan-anywhere-beats-disahkan-in-tail",
        ),
        pytest.param(
            "Ditetapkan di Jakarta pada tanggal 1 Maret 2020\nLAMPIRAN\nDitetapkan di Jakarta pada tanggal 9 Juni 2020",
            (D(2020, 3, 1), None, None),
            id="first-line-of-the-tail",
        ),
        pytest.param(
            "Dikeluarkan di Jakarta pada tanggal 17 Agustus 2020", (D(2020, 8, 17), None, None), id="issued"
        ),
        pytest.param(
            "Pasal 3\nUpah mulai berlaku pada tanggal 1 Januari 2022.\n"
            "Peraturan ini mulai berlaku pada tanggal diundangkan.\n"
            "Ditetapkan di Jakarta pada tanggal 2 November 2021\n"
            "Diundangkan di Jakarta pada tanggal 3 November 2021",
            (D(2021, 11, 2), D(2021, 11, 3), D(2021, 11, 3)),
            id="final-clause-refers-to-promulgation",
        ),
        pytest.param(
            "Keputusan ini mulai berlaku pada tanggal 1 Januari 2022."
            + _TAIL_PADDING
            + "Keputusan ini mulai berlaku pada tanggal ditetapkan.\n"
            "Ditetapkan di Jakarta pada tanggal 2 November 2021",
            (D(2021, 11, 2), None, D(2022, 1, 1)),
            id="strong-clause-of-the-text-beats-weak-clause-of-the-tail",
        ),
        pytest.param(
            "Keputusan ini mulai berlaku pada tanggal ditetapkan.", (None, None, None), id="weak-clause-only"
        ),
        pytest.param(
            "Peraturan ini mulai berlaku pada tanggal diundangkan.\n"
            "Ditetapkan di Jakarta pada tanggal 2 November 2021",
            (D(2021, 11, 2), None, None),
            id="no-promulgation-line",
        ),
        pytest.param(
            "mulai berlaku pada tanggal 1 Januari 2022. Peraturan ini mulai berlaku pada tanggal 1 Janvari 2022",
            (None, None, None),
            id="final-explicit-date-unreadable",
        ),
        pytest.param(
            "Ditetapkan di Jakarta pada tanggal 2 Pebruari 2021", (D(2021, 2, 2), None, None), id="older-month-spelling"
        ),
        pytest.param("", (None, None, None), id="empty"),
        # The clause's place and its date stand up to two lines apart.
        pytest.param(
            "Ditetapkan di Jakarta\n  \n\tpada tanggal 1 Maret 2020",
            (D(2020, 3, 1), None, None),
            id="date-two-lines-below",
        ),
        pytest.param(
            "Ditetapkan di Jakarta\n\n\npada tanggal 1 Maret 2020", (None, None, None), id="date-three-lines-below"
        ),
        pytest.param(
            "pada tanggal 5 Mei 2019 dibahas.\n" * 40
            + "Sidang; Diundangkan di Jakarta\n\tpada tanggal 6 Mei 2019\npada tanggal 7 Mei 2019",
            (None, D(2019, 5, 6), None),
            id="many-dates-without-a-place",
        ),
        pytest.param(
            "Peraturan ini mulai \n\n   berlaku\npada\t tanggal\n1\n Januari   2022.\n"
            "Ditetapkan di Jakarta pada tanggal 2 November 2021",
            (D(2021, 11, 2), None, D(2022, 1, 1)),
            id="effective-clause-across-lines",
        ),
        pytest.param(
            "\u0130" * 20 + "\u201cKeputusan\u201d ini\u00a0BERLA\u212aU pada tanggal 4 Juli 2021.\n"
            "Ditetapkan di Jakarta pada tanggal 2 Juli 2021",
            (D(2021, 7, 2), None, D(2021, 7, 4)),
            id="effective-clause-in-text-beyond-ascii",
        ),
        pytest.param(
            "Peraturan ini tidak berlaku surut. Peraturan ini mulai berlaku pada tanggal 9 Mei 2021\n"
            "berlaku pada tanggal diundangkan, mulai berlaku pada\ntanggal 3 Mei 2021",
            (None, None, D(2021, 5, 3)),
            id="effective-clauses-side-by-side",
        ),
    ],
)
def test_extract_dates(text: str, dates: tuple) -> None:
    assert extract_dates(TextIndex(text), max(0, len(text) - 5000)) == dates


def test_an_impossible_date_logs_a_warning_and_stays_empty(caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.WARNING, logger=DATES_LOGGER)
    text = "Ditetapkan di Jakarta pada tanggal 30 Februari 2021\nDiundangkan di Jakarta pada tanggal 1 Maret 2021"
    assert extract_dates(TextIndex(text), 0) == (None, D(2021, 3, 1), None)
    [record] = caplog.records
    assert record.getMessage().startswith("Failed to parse date_id (day=30, month_name=Februari, year=2021): ")
    assert record.exc_info is not None


def test_an_unknown_month_is_silent(caplog: pytest.LogCaptureFixture) -> None:
    assert parse_id_date("2", "Februarie", "", "2021") is None
    assert not caplog.records


# --- Identifiers and version tags ---------------------------------------------------


@pytest.mark.parametrize(
    ("arguments", "regulation_id"),
    [
        ((T.PP, "36", 2021), "PP 36/2021"),
        ((T.PP, "36/2021", 2021), "PP 36/2021"),
        ((T.POJK, "12/POJK.03/2021", 2021), "POJK 12/POJK.03/2021"),
        ((T.POJK, "12/POJK.03/2021", 0), None),
        ((T.PP, "36/2020", 2021), "PP 36/2020"),
        ((T.UUD, "UNKNOWN", 1945), "UUD 1945"),
        ((T.UUD, "UNKNOWN", 0), None),
        ((T.UU, "UNKNOWN", 2020), None),
        ((T.UNKNOWN, "36/2021", 2021), None),
        ((T.PERMEN, "5", 2021, "KESEHATAN"), "Permen KESEHATAN 5/2021"),
        ((T.PERMEN, "5", 2021, None), "Permen 5/2021"),
        ((T.PERMEN, "5", 2021, ""), "Permen 5/2021"),
        (("Permen", "5", 2021, "KESEHATAN"), "Permen KESEHATAN 5/2021"),
        ((T.PERBPJS, "2", 2019, "KESEHATAN"), "PerBPJS KESEHATAN 2/2019"),
        ((T.PERDIRJEN, "PER-2/PJ/2022", 2022, "PAJAK"), "Perdirjen PER-2/PJ/2022"),
    ],
)
def test_build_regulation_id(arguments: tuple, regulation_id: str | None) -> None:
    assert build_regulation_id(*arguments) == regulation_id


@pytest.mark.parametrize(
    ("dates", "year", "tag"),
    [
        ((D(2022, 1, 1), D(2021, 11, 2), None), 2021, "2022-01-01"),
        ((None, None, D(2021, 11, 2)), 2021, "2021-11-02"),
        ((None, None, None), 2021, "2021"),
        ((None, None, None), 0, None),
    ],
)
def test_build_version_tag(dates: tuple, year: int, tag: str | None) -> None:
    assert build_version_tag(*dates, year) == tag


@pytest.mark.parametrize(
    ("is_amendment", "candidates", "about", "own_number", "amended"),
    [
        pytest.param(
            True, ["2/POJK.03/2022", "11/POJK.03/2020"], "", "2/POJK.03/2022", "11/POJK.03/2020", id="second-candidate"
        ),
        pytest.param(
            True,
            ["36/2021"],
            "PERUBAHAN ATAS PERATURAN PEMERINTAH NOMOR 36 TAHUN 2021 TENTANG PENGUPAHAN",
            "51/2023",
            "36/2021",
            id="from-the-subject",
        ),
        pytest.param(False, ["1/A/2020", "2/A/2020"], "", "1/A/2020", None, id="no-amendment"),
        pytest.param(
            True,
            ["112/PMK.03/2022", "112/PMK.03/2022", "18/PMK.03/2021"],
            "",
            "112/PMK.03/2022",
            "18/PMK.03/2021",
            id="own-number-repeated-is-skipped",
        ),
        pytest.param(
            True,
            ["112/PMK.03/2022", "112/PMK.03/2022"],
            "PERUBAHAN ATAS PERATURAN MENTERI KEUANGAN NOMOR 7 TAHUN 2020",
            "112/PMK.03/2022",
            "7/2020",
            id="only-own-numbers-fall-back-to-the-subject",
        ),
    ],
)
def test_derive_amends_regulation(
    is_amendment: bool, candidates: list[str], about: str, own_number: str, amended: str | None
) -> None:
    assert derive_amends_regulation(is_amendment, candidates, about, own_number) == amended


@pytest.mark.parametrize(
    ("arguments", "regulation_id"),
    [
        (("36/2021", T.PP), "PP 36/2021"),
        (("36/2021", T.PERMEN, "KESEHATAN"), "Permen KESEHATAN 36/2021"),
        ((None, T.PP), None),
        (("36/2021", T.UNKNOWN), None),
        (
            ("6/1983", T.PERPPU, None, "PERUBAHAN KETIGA ATAS UNDANG-UNDANG NOMOR 6 TAHUN 1983 TENTANG PAJAK"),
            "UU 6/1983",
        ),
        (
            ("18/PMK.03/2021", T.PERMEN, "KEUANGAN", "PERUBAHAN ATAS PERATURAN MENTERI KEUANGAN NOMOR 18/PMK.03/2021"),
            "Permen KEUANGAN 18/PMK.03/2021",
        ),
    ],
)
def test_qualify_amends_regulation(arguments: tuple, regulation_id: str | None) -> None:
    assert qualify_amends_regulation(*arguments) == regulation_id


# --- Legal bases, citations and references ------------------------------------------


@pytest.mark.parametrize(
    ("text", "regulation_id"),
    [
        ("Undang-Undang Nomor 24 Tahun 2004 tentang Lembaga Penjamin Simpanan", "UU 24/2004"),
        ("Peraturan Pemerintah Pengganti Undang-Undang Nomor 1 Tahun 2020", "Perppu 1/2020"),
        ("Undang-Undang Dasar Negara Republik Indonesia Tahun 1945", "UUD 1945"),
        ("Undang-\nUndang Nomor 3 Tahun 2011", "UU 3/2011"),
        (
            "Undang-Undang Nomor 11 Tahun 2020 sebagaimana diubah dengan Peraturan Pemerintah Pengganti "
            "Undang-Undang Nomor 2 Tahun 2022",
            "UU 11/2020",
        ),
        ("Peraturan Menteri Keuangan Nomor 118/PMK.06/2016 tentang Lelang", "Permen KEUANGAN 118/PMK.06/2016"),
        (
            "Peraturan Menteri Perindustrian Nomor 16/M-IND/PER/2/2011 tentang Ketentuan",
            "Permen PERINDUSTRIAN 16/M-IND/PER/2/2011",
        ),
        ("Peraturan Menteri Keuangan Nomor 5 Tahun 2010 sebagaimana diubah Nomor 7/PMK.01/2012", "Permen KEUANGAN 5/2010"),
        ("Peraturan Menteri Keuangan Nomor 118/PMK.06 tentang Lelang", None),
        ("Peraturan Menteri Kesehatan Nomor 5 Tahun 2021 tentang Izin", "Permen KESEHATAN 5/2021"),
        ("Peraturan Daerah Nomor 1 Tahun 2020", None),
        ("Nomor 1 Tahun 2020", None),
        ("", None),
    ],
)
def test_resolve_regulation_reference(text: str, regulation_id: str | None) -> None:
    assert resolve_regulation_reference(text) == regulation_id


@pytest.mark.parametrize(
    ("number", "year_group", "year"),
    [
        ("36", "2021", 2021),
        ("36/2020", "2150", 0),
        ("36/2020", "", 2020),
        ("PER.455/PPTKPKK/III/2016", None, 2016),
        ("12/POJK.03/2021", None, 2021),
        ("36", None, 0),
    ],
)
def test_get_citation_year(number: str, year_group: str | None, year: int) -> None:
    assert get_citation_year(number, year_group) == year


@pytest.mark.parametrize(
    ("citation", "regulation_id"),
    [
        ("Peraturan Otoritas Jasa Keuangan Nomor 12 /POJK.03/ 2021 tentang", "POJK 12/POJK.03/2021"),
        ("Keputusan Menteri Keuangan Nomor 5 Tahun 2019", "Kep 5/2019"),
        ("Peraturan Menteri Keuangan Nomor 112/PMK.03/2022.", "Permen KEUANGAN 112/PMK.03/2022"),
        ("Peraturan Menteri Keuangan Nomor 36 tentang", None),
        ("Ketetapan MPR Nomor 1 Tahun 2003", None),
    ],
)
def test_resolve_regulation_id_from_citation(citation: str, regulation_id: str | None) -> None:
    match = REGULATION_CITATION_RE.search(citation)
    assert resolve_regulation_id_from_citation(match) == regulation_id


_LEGAL_BASES = (
    "Mengingat : 1. Pasal 5 ayat (2) Undang-Undang Dasar Negara Republik Indonesia Tahun 1945;\n"
    "  2. Undang-Undang Nomor 21 Tahun 2011 tentang Otoritas Jasa Keuangan (Lembaran Negara Republik "
    "Indonesia Tahun 2011 Nomor 111);\n"
    "3. Peraturan Pemerintah Nomor 45 Tahun 2013;\n"
)


@pytest.mark.parametrize(
    ("text", "legal_bases"),
    [
        pytest.param(_LEGAL_BASES + "MEMUTUSKAN:", ["UUD 1945", "UU 21/2011", "PP 45/2013"], id="numbered-block"),
        pytest.param(
            _LEGAL_BASES + "4. Peraturan Pemerintah Nomor 45 Tahun 2013 tentang X;\nMEMUTUSKAN:",
            ["UUD 1945", "UU 21/2011", "PP 45/2013"],
            id="repeated-regulation-once",
        ),
        pytest.param(
            "Mengingat : 1. Peraturan\nPemerintah Nomor 45 Tahun 2013;\nmemutuskan:\n2. Undang-Undang Nomor 1 Tahun 2000",
            ["PP 45/2013"],
            id="type-broken-by-a-line-and-lower-case-end",
        ),
        pytest.param("Mengingat bahwa Undang-Undang Nomor 1 Tahun 2000", [], id="no-colon"),
        pytest.param(
            "Mengingat : Undang-Undang Nomor 1 Tahun 2000;\nPasal 1\n2. Peraturan Pemerintah Nomor 2 Tahun 2001",
            ["UU 1/2000", "PP 2/2001"],
            id="no-memutuskan-reads-to-the-end",
        ),
    ],
)
def test_extract_legal_bases(text: str, legal_bases: list[str]) -> None:
    assert extract_legal_bases(TextIndex(text)) == legal_bases


_APART_LABELS = "Menimbang\nMengingat\nMenetapkan\nPERATURAN PRESIDEN TENTANG KEMENTERIAN KESEHATAN\n"
_CONSIDERATIONS = "bahwa untuk melaksanakan ketentuan Pasal 11 Undang-Undang Nomor 39 Tahun 2008 tentang Kementerian,\n"
_LISTED = (
    "1. Pasal 4 ayat (1) dan Pasal 17 Undang-Undang Dasar\nNegara Republik Indonesia Tahun 1945,\n"
    "2. Undang-Undang Nomor 39 Tahun 2008 tentang Kementerian Negara;\n"
    "3. Peraturan Presiden Nomor 140 Tahun 2024 tentang Organisasi Kementerian Negara;\n"
)
_LISTED_BASES = ["UUD 1945", "UU 39/2008", "Perpres 140/2024"]


@pytest.mark.parametrize(
    ("text", "legal_bases"),
    [
        pytest.param(_APART_LABELS + _CONSIDERATIONS + _LISTED + "MEMUTUSKAN:\nPasal 1", _LISTED_BASES,
                     id="list-on-its-lines"),
        pytest.param(_APART_LABELS + _CONSIDERATIONS.replace(",\n", " ; ") + _LISTED.replace(";\n", "; ")
                     + "\nMEMUTUSKAN:", _LISTED_BASES, id="list-run-together"),
        pytest.param("Menimbang :\na. bahwa perlu;\nMengingat :\nMenetapkan :\n" + _CONSIDERATIONS + _LISTED
                     + "MEMUTUSKAN:", _LISTED_BASES, id="label-with-colon"),
        pytest.param(_APART_LABELS + _CONSIDERATIONS + _LISTED + "Pasal 1\nIsi.", [], id="no-declaration"),
        pytest.param(_APART_LABELS + _LISTED + "MEMUTUSKAN:", [], id="no-considerations"),
        pytest.param("Menimbang : " + _CONSIDERATIONS + "Mengingat :\n" + _LISTED + "MEMUTUSKAN:\nPasal 1",
                     _LISTED_BASES, id="label-before-its-list"),
        pytest.param("Mengingat :\nPeraturan Pemerintah Nomor 45 Tahun 2013;\nMEMUTUSKAN:", ["PP 45/2013"],
                     id="label-before-one-basis"),
        pytest.param("\u0130" * 40 + "\u201cMenimbang\u201d\n  MENGINGAT\t:\n" + _CONSIDERATIONS + _LISTED
                     + "MEMUTUSKAN:", _LISTED_BASES, id="label-in-text-beyond-ascii"),
    ],
)  # fmt: skip
def test_legal_bases_when_the_label_stands_apart_from_its_list(text: str, legal_bases: list[str]) -> None:
    assert extract_legal_bases(TextIndex(text)) == legal_bases


# --- Amended regulations -------------------------------------------------------------

_AMENDING = (
    "Menimbang bahwa\nPasal I\n"
    "Beberapa ketentuan dalam Peraturan Pemerintah Nomor 36 Tahun 2021 tentang Pengupahan (Lembaran Negara) "
    "sebagaimana telah diubah dengan Peraturan Pemerintah Nomor 51 Tahun 2023, diubah sebagai berikut:\n"
    "1. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:\n"
    "mengubah Peraturan Menteri Nomor 9 Tahun 2010\n"
    "Peraturan Pemerintah Nomor 78 Tahun 2015 dicabut dan dinyatakan tidak berlaku.\n"
    "Pasal II\nPeraturan Pemerintah ini mulai berlaku pada tanggal diundangkan."
)


def test_item_body_spans_run_from_pasal_i_to_the_next_roman_header() -> None:
    start = _AMENDING.index("Pasal I\n")
    end = _AMENDING.index("Pasal II")
    assert find_amendment_item_body_spans(_AMENDING, True) == [(start, end)]
    payload_start = _AMENDING.index("1. Ketentuan")
    assert find_amendment_quoted_payload_spans(_AMENDING, True) == [(payload_start, end)]
    assert strip_amendment_item_body(_AMENDING, True) == _AMENDING[:start] + _AMENDING[end:]


@pytest.mark.parametrize(
    ("text", "is_amendment", "spans"),
    [
        pytest.param(_AMENDING, False, [], id="not-an-amendment"),
        pytest.param("pasal I\nx\n Pasal I\nPasal I isi", True, [], id="no-standalone-header"),
        pytest.param("Pasal I\nisi", True, [(0, 11)], id="to-the-end"),
        pytest.param("Pasal I\na\nPasal I\nb\nPasal II\nc", True, [(0, 20), (10, 20)], id="nested"),
        pytest.param("", True, [], id="empty"),
    ],
)
def test_item_body_span_edges(text: str, is_amendment: bool, spans: list) -> None:
    assert find_amendment_item_body_spans(text, is_amendment) == spans


@pytest.mark.parametrize(
    ("text", "is_amendment", "amended"),
    [
        pytest.param(_AMENDING, True, ["PP 36/2021"], id="quoted-mengubah-skipped-base-not-amender"),
        pytest.param(_AMENDING, False, ["PP 36/2021", "Permen 9/2010"], id="not-an-amendment-reads-all"),
        pytest.param(
            "Pasal I\nmengubah Undang-Undang Nomor 4 Tahun 2009\nsebagai berikut", True, ["UU 4/2009"], id="no-items"
        ),
        pytest.param("Peraturan yang mengubah Undang-Undang Nomor 4 Tahun 2009", False, [], id="verb-mid-line"),
        pytest.param("mengubah ketentuan Undang-Undang Nomor 4 Tahun 2009", False, [], id="verb-without-type"),
        pytest.param(
            "Beberapa ketentuan dalam " + "x" * 160 + " Undang-Undang Nomor 4 Tahun 2009", False, [], id="window"
        ),
        pytest.param(
            "Pasal 4\nBeberapa ketentuan dalam Undang-Undang Nomor 4 Tahun 2009 diubah\n"
            "Pasal 5\nBeberapa ketentuan dalam Undang-Undang Nomor 5 Tahun 2010 diubah\n"
            "Pasal 6\nBeberapa ketentuan dalam Undang-Undang Nomor 4 Tahun 2009 diubah",
            False,
            ["UU 4/2009", "UU 5/2010"],
            id="omnibus",
        ),
        pytest.param(
            "Pasal 7\nBEBERAPA\n  ketentuan\tdalam Peraturan Pemerintah Nomor 3 Tahun 2001 diubah\n"
            "\t  mengubah  Undang-\n Undang Nomor 8 Tahun 2002",
            False,
            ["PP 3/2001", "UU 8/2002"],
            id="declarations-across-lines",
        ),
        pytest.param(
            "\u0130" * 20 + " \u201cPasal 7\u201d\nmengubah Surat\nEdaran Menteri Nomor 2 Tahun 2020",
            False,
            ["SE 2/2020"],
            id="declaration-in-text-beyond-ascii",
        ),
        pytest.param("", True, [], id="empty"),
    ],
)
def test_extract_amended_regulations(text: str, is_amendment: bool, amended: list[str]) -> None:
    assert extract_amended_regulations(TextIndex(text), is_amendment) == amended


# --- Revoked regulations -------------------------------------------------------------

_LETTERED_CLAUSE = (
    "Pasal 20\nPada saat Peraturan ini mulai berlaku:\n"
    "a. Peraturan Pemerintah Nomor 20 Tahun 1994 tentang A;\n"
    "b. Pasal 5 Peraturan Pemerintah Nomor 21 Tahun 1995 tentang B; dan\n"
    "c. Peraturan Pemerintah Nomor 22 Tahun 1996 tentang C, sepanjang mengenai D,\n"
    "dicabut dan dinyatakan tidak berlaku."
)


@pytest.mark.parametrize(
    ("text", "revoked"),
    [
        pytest.param("Peraturan ini berlaku.", [], id="no-revocation"),
        pytest.param("", [], id="empty"),
        pytest.param(_LETTERED_CLAUSE, ["PP 20/1994"], id="lettered-items-with-scopes"),
        pytest.param(
            "Pasal 20\nPada saat Peraturan ini mulai berlaku:\n"
            "1. Peraturan Pemerintah Nomor 20 Tahun 1994 tentang A; dan\n"
            "2. Peraturan Pemerintah Nomor 83 Tahun 2001 tentang B,\n"
            "dicabut dan dinyatakan tidak berlaku.",
            ["PP 20/1994", "PP 83/2001"],
            id="numbered-items-each-found",
        ),
        pytest.param(
            "Pada saat Peraturan ini mulai berlaku:\n"
            "1. Peraturan Pemerintah Nomor 20 Tahun 1994 tentang A;\n"
            "2. Peraturan Pemerintah Nomor 83 Tahun 2001 tentang B,\n"
            "dicabut dan dinyatakan tidak berlaku.",
            ["PP 20/1994", "PP 83/2001"],
            id="numbered-items-in-prose",
        ),
        pytest.param(
            "Pasal 9\nPeraturan Pemerintah Nomor 5 Tahun 2000 sebagaimana telah diubah dengan Peraturan "
            "Pemerintah Nomor 6 Tahun 2005 dicabut dan dinyatakan tidak berlaku.\n"
            "Pasal 10\nPeraturan Pemerintah Nomor 5 Tahun 2000 dicabut dan dinyatakan tidak berlaku. "
            "Keputusan Presiden Nomor 7 Tahun 2001 dicabut dan dinyatakan tidak berlaku.",
            ["PP 5/2000", "Kep 7/2001"],
            id="two-clauses-base-only-listed-once",
        ),
        pytest.param(
            "\n".join(["baris tanpa kutipan"] * 10) + "\ndicabut dan dinyatakan tidak berlaku.",
            [],
            id="ten-lines-without-citation",
        ),
        # The line holding the verb counts: the citation on the sixth line up is in, on the seventh out.
        pytest.param(
            "Peraturan Pemerintah Nomor 5 Tahun 2000 tentang A\n" + "baris\n" * 4 + "dicabut dan dinyatakan tidak berlaku.",
            ["PP 5/2000"],
            id="citation-on-the-window-edge",
        ),
        pytest.param(
            "Peraturan Pemerintah Nomor 5 Tahun 2000 tentang A\n" + "baris\n" * 5 + "dicabut dan dinyatakan tidak berlaku.",
            [],
            id="citation-past-the-window-edge",
        ),
        pytest.param(
            "Pada saat berlaku, Peraturan Menteri Keuangan Nomor\n12/PMK.01/2019 dicabut dan dinyatakan tidak berlaku.",
            ["Permen KEUANGAN 12/PMK.01/2019"],
            id="citation-split-over-two-lines",
        ),
        pytest.param(
            "ayat (3) Peraturan Pemerintah Nomor 80 Tahun 2010 dicabut dan dinyatakan tidak berlaku.",
            ["PP 80/2010"],
            id="clause-unit-alone-does-not-scope",
        ),
        pytest.param(
            "Pasal 2 ayat (3) Peraturan Pemerintah Nomor 80 Tahun 2010 dicabut dan dinyatakan tidak berlaku.",
            [],
            id="article-and-clause-scope",
        ),
        pytest.param(
            "Peraturan Pemerintah Nomor 80 Tahun 2010, Pasal 5 dicabut dan dinyatakan tidak berlaku.",
            [],
            id="article-after-a-comma",
        ),
        pytest.param(
            "Peraturan Pemerintah Nomor 80 Tahun 2010\nPasal 5 juga, dicabut dan dinyatakan tidak berlaku.",
            ["PP 80/2010"],
            id="article-on-the-next-line",
        ),
        pytest.param(
            "Peraturan Daerah Nomor 1 Tahun 2010 dan Undang-Undang Nomor 2 Tahun 2011 dicabut dan dinyatakan tidak "
            "berlaku.",
            [],
            id="unresolvable-first-citation",
        ),
        pytest.param(
            "Pada saat Undang-Undang ini mulai berlaku, Undang-\nUndang Nomor 13 Tahun 1985 tentang Bea Meterai "
            "(Lembaran Negara Republik Indonesia\nTahun 1985 Nomor 69), dicabut dan dinyatakan tidak berlaku.",
            ["UU 13/1985"],
            id="law-name-broken-after-its-hyphen",
        ),
        pytest.param(
            "\u0130" * 40 + " \u201cPasal 9\u201d\nUndang-Undang Nomor 5 Tahun 1999 DICABUT\ndan  dinyatakan\ttidak\n"
            "berlaku. Undang-Undang Nomor 6 Tahun 1999 dicabut dan dinyatakan tidak berlaku.",
            ["UU 5/1999", "UU 6/1999"],
            id="formulas-across-lines-in-text-beyond-ascii",
        ),
    ],
)
def test_extract_revoked_regulations(text: str, revoked: list[str]) -> None:
    assert extract_revoked_regulations(TextIndex(text)) == revoked


_CITATION_READERS = {
    "revocation": lambda cited: extract_revoked_regulations(
        TextIndex(f"Pada saat Peraturan ini mulai berlaku, {cited} tentang X (...), dicabut dan dinyatakan\ntidak berlaku.")
    ),
    "amendment": lambda cited: extract_amended_regulations(
        TextIndex(f"Pasal 4\nBeberapa ketentuan dalam {cited} tentang X diubah"), False
    ),
    "legal-basis": lambda cited: extract_legal_bases(TextIndex(f"Mengingat : 1. {cited} tentang X;\nMEMUTUSKAN:")),
    "reference": lambda cited: [resolve_regulation_reference(f"{cited} tentang X")],
}


@pytest.mark.parametrize("reader", _CITATION_READERS)
@pytest.mark.parametrize(
    ("type_name", "prefix"),
    [
        ("Peraturan\nPresiden", "Perpres"),
        ("Peraturan  Pemerintah", "PP"),
        ("Peraturan\n  Pemerintah Pengganti Undang-\nUndang", "Perppu"),
        ("Peraturan Pemerintah\nPengganti Undang-Undang", "Perppu"),
        ("Undang-\nUndang", "UU"),
        ("Peraturan\nMenteri Keuangan", "Permen KEUANGAN"),
        ("Keputusan\tPresiden", "Kep"),
    ],
)
def test_a_type_name_broken_by_white_space_reads_as_that_type(reader: str, type_name: str, prefix: str) -> None:
    assert _CITATION_READERS[reader](f"{type_name} Nomor 106 Tahun 2020") == [f"{prefix} 106/2020"]


def test_a_revocation_naming_the_regulation_across_lines() -> None:
    text = (
        "Pasal 10\nPada saat Peraturan Presiden ini mulai berlaku, Peraturan\n"
        "Presiden Nomor 106 Tahun 2020 tentang Kementerian\n"
        "Pemuda dan Olahraga (Lembaran Negara Republik Indonesia Tahun 2020 Nomor 245), dicabut dan dinyatakan\n"
        "tidak berlaku."
    )
    assert extract_revoked_regulations(TextIndex(text)) == ["Perpres 106/2020"]


@pytest.mark.parametrize(
    ("pre_citation", "scoped"),
    [
        ("Pasal 285 ayat (2) huruf a angka 1 ", True),
        ("Pasal 285 ayat (2), ayat (3), dan ayat (4)", True),
        ("Bab II dan Lampiran ", True),
        ("ayat (3) dan huruf b", False),
        ("Pasal 245 sepanjang terkait dengan Pajak Daerah dalam", True),
        ("Pada saat Peraturan ini berlaku,", False),
        ("", False),
    ],
)
def test_is_provision_scoped(pre_citation: str, scoped: bool) -> None:
    assert is_provision_scoped(pre_citation) is scoped


@pytest.mark.parametrize(
    ("post_citation", "scoped"),
    [
        (", Pasal 5", True),
        ("\nPasal 5", False),
        (" tentang A, sepanjang mengenai B", True),
        (" ayat (2)", False),
        (" Bagian Kedua", False),
    ],
)
def test_is_provision_scoped_after(post_citation: str, scoped: bool) -> None:
    assert is_provision_scoped_after(post_citation) is scoped


_GAZETTE = "LEMBARAN NEGARA"


@pytest.mark.parametrize(
    ("gap", "candidates"),
    [(120 - len(_GAZETTE), []), (121 - len(_GAZETTE), ["12/PMK.03/2020"])],
    ids=["gazette-just-inside-120", "gazette-just-outside-120"],
)
def test_a_gazette_mention_disqualifies_a_number_within_120_characters(gap: int, candidates: list[str]) -> None:
    text = _GAZETTE + " " * gap + "NOMOR 12/PMK.03/2020"
    assert extract_regulation_number_candidates(text) == candidates


@pytest.mark.parametrize(
    ("padding", "year"), [(496, 2020), (497, 0)], ids=["year-ends-at-500", "year-cut-by-the-window"]
)
def test_a_number_without_year_takes_the_year_from_the_first_500_characters(padding: int, year: int) -> None:
    text = " " * padding + "2020 tentang pajak"
    assert resolve_regulation_number(None, None, ["5/PMK.03"], text) == ("5/PMK.03", year)


_ANCHORED_PHRASES = [
    "Ditetapkan di Jakarta Pusat pada tanggal 12 Maret 2020",
    "Diundangkan di Jakarta pada tanggal 1 Maret 2020",
    "mulai berlaku pada tanggal diundangkan",
    "ini berlaku pada tanggal 12 Maret 2020",
    "ini berlaku pada tanggal ditetapkan",
    "beberapa ketentuan dalam",
    "mengubah Undang- Undang",
    "mengubah Surat Edaran",
    "mengubah Peraturan",
    "dicabut dan dinyatakan tidak berlaku",
    "dinyatakan tidak berlaku lagi",
    "dinyatakan tidak berlaku untuk",
    "JOKO WIDODO Diundangkan di Jakarta pada tanggal 30-12-2025",
    "mulai berlaku sejak tanggal diundangkan",
    "ini berlaku sejak ditetapkan",
]
_NOISE = [".", ";", "x", "dalam", "\u0130", "\u212a", "\u00a0", "Pasal 5", "Z"]
_SEPARATORS = [" ", " ", " ", "\n", "\r\n", "\t", "  ", "\n\n", "\n \n", "\n\n\n", ". ", "; "]


def _anchored_text(generator: random.Random) -> str:
    """Phrases the patterns match, their words parted by white space of every kind, some words lost."""
    pieces = []
    for _ in range(generator.randint(1, 6)):
        words = generator.choice(_ANCHORED_PHRASES).split()
        words = [word for word in words if generator.random() > 0.05]
        pieces.append(generator.choice(_NOISE + [""] * 8))
        pieces.extend(word + (" " if generator.random() < 0.6 else generator.choice(_SEPARATORS)) for word in words)
    return "".join(pieces)


def _searched_in_windows(pattern, windows):
    return lambda text: [
        match.span() for start, end in windows(TextIndex(text)) for match in pattern.finditer(text, start, end)
    ]


def _first_in_place_and_date_lines(pattern):
    def search(text):
        match = search_in_spans(pattern, text, place_and_date_spans(TextIndex(text)))
        return [match.span()] if match else []

    return search


@pytest.mark.parametrize(
    ("pattern", "windowed"),
    [
        (C.DITETAPKAN_RE, _first_in_place_and_date_lines(C.DITETAPKAN_RE)),
        (C.DIUNDANGKAN_RE, _first_in_place_and_date_lines(C.DIUNDANGKAN_RE)),
        (C.EFFECTIVE_DATE_RE, _searched_in_windows(C.EFFECTIVE_DATE_RE, effective_date_spans)),
        (
            C.AMENDMENT_DECLARATION_RE,
            _searched_in_windows(C.AMENDMENT_DECLARATION_RE, amendment_declaration_spans),
        ),
        (
            C.REVOCATION_INDICATOR_RE,
            _searched_in_windows(C.REVOCATION_INDICATOR_RE, revocation_indicator_spans),
        ),
    ],
    ids=["enacted", "promulgated", "effective-date", "amendment-declaration", "revocation"],
)
def test_searching_around_anchor_words_finds_what_the_whole_text_search_finds(pattern, windowed) -> None:
    """The windows each pattern is searched in must hold every match whole, whatever the pattern becomes."""
    generator = random.Random(7)
    for _ in range(3000):
        text = _anchored_text(generator)
        whole = [match.span() for match in pattern.finditer(text)]
        if pattern in (C.DITETAPKAN_RE, C.DIUNDANGKAN_RE):
            whole = whole[:1]
        assert windowed(text) == whole, repr(text)
