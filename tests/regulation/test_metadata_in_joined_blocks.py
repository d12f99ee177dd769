"""Document metadata where the loader joined a block's lines with spaces: clauses that do not start a line,
white space of any kind, and the wording variants real regulations use."""

from __future__ import annotations

import datetime
from pathlib import Path

import pymupdf
import pytest

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation import extract_regulation_metadata
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.parser.id_regulation.metadata_extractor import resolve_regulation_reference
from kavo_ferrant.parser.id_regulation.metadata_revocations import extract_revoked_regulations
from kavo_ferrant.parser.id_regulation.metadata_text import TextIndex
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key

D = datetime.date

_HEADER = "PERATURAN PEMERINTAH REPUBLIK INDONESIA\nNOMOR 29 TAHUN 2008\nTENTANG\nPERIZINAN\n"
_PREAMBLE = "DENGAN RAHMAT TUHAN YANG MAHA ESA\nPRESIDEN REPUBLIK INDONESIA,\n"


def _metadata(text: str):
    return extract_regulation_metadata(text, "/data/x.pdf")


# The text as written, as one block joined by spaces, with doubled spaces, and in upper case.
_SHAPES = {
    "lines": lambda text: text,
    "one-block": lambda text: text.replace("\n", " "),
    "doubled-spaces": lambda text: text.replace(" ", "  "),
    "upper-case": str.upper,
}


# --- Legal bases ----------------------------------------------------------------------

_BASES = (
    "Mengingat : 1. Pasal 5 ayat (2) Undang-Undang Dasar Negara Republik Indonesia Tahun 1945; "
    "2. Undang-Undang Nomor 10 Tahun 1997 tentang Ketenaganukliran (Lembaran Negara Republik Indonesia "
    "Tahun 1997 Nomor 23, Tambahan Lembaran Negara Republik\nIndonesia Nomor 3676); "
    "3. Peraturan Pemerintah Nomor 63 Tahun 2000 tentang Keselamatan;\nMEMUTUSKAN:\n"
)


@pytest.mark.parametrize("shape", _SHAPES)
def test_legal_basis_items_in_one_block_are_typed_and_dated_from_their_own_text(shape: str) -> None:
    assert _metadata(_SHAPES[shape](_HEADER + _PREAMBLE + _BASES)).legal_bases == ["UUD 1945", "UU 10/1997", "PP 63/2000"]


def test_a_number_after_a_semicolon_splits_only_when_it_continues_the_list() -> None:
    # "3." after the first item is no item of its own: the item that follows the list's "1." is "2.".
    text = (
        "Mengingat : 1. Undang-Undang Dasar Negara Republik Indonesia Tahun 1945 dan angka; 3. Tahun 1997 "
        "Nomor 5; 2. Peraturan Pemerintah Nomor 4 Tahun 2001;\nMEMUTUSKAN:"
    )
    assert _metadata(text).legal_bases == ["UUD 1945", "PP 4/2001"]


def test_a_numbered_line_before_the_considerations_is_no_legal_basis() -> None:
    # Scans read the margin label "Mengingat" apart from its list; an annex note comes before "bahwa".
    text = (
        "Menimbang\nMengingat\nLampiran: 1. Peraturan Pemerintah Nomor 9 Tahun 2009 tentang Tarif\n"
        "PERATURAN PRESIDEN REPUBLIK INDONESIA\nNOMOR 5 TAHUN 2024\nTENTANG X\n" + _PREAMBLE
        + "bahwa perlu menetapkan Peraturan Presiden;\n"
        "1. Undang-Undang Dasar Negara Republik Indonesia Tahun 1945;\n"
        "2. Undang-Undang Nomor 39 Tahun 2008 tentang Kementerian Negara;\nMEMUTUSKAN:\n"
    )  # fmt: skip
    assert _metadata(text).legal_bases == ["UUD 1945", "UU 39/2008"]


# --- Type words and slash numbers ------------------------------------------------------

_IMPLEMENTING = (
    "Peraturan Perundang-undangan yang merupakan peraturan pelaksanaan dari Peraturan Pemerintah Nomor 26 "
    "Tahun 2002 tentang Keselamatan"
)


def test_a_type_word_inside_another_word_names_no_type() -> None:
    assert resolve_regulation_reference(_IMPLEMENTING) == "PP 26/2002"
    text = f"Pasal 5\nPada saat Peraturan Pemerintah ini mulai berlaku, {_IMPLEMENTING} dinyatakan tidak berlaku."
    assert extract_revoked_regulations(TextIndex(text)) == ["PP 26/2002"]


_MINISTRY = "Peraturan Menteri Perindustrian Nomor 16/M-IND/PER/2/2011"


@pytest.mark.parametrize(
    "text",
    [
        pytest.param(f"Mengingat : 1. {_MINISTRY} tentang X;\nMEMUTUSKAN:\n", id="legal-basis"),
        pytest.param(
            f"MEMUTUSKAN:\nPasal 9\nPada saat Peraturan Menteri ini mulai berlaku, {_MINISTRY} tentang X, "
            "dicabut dan dinyatakan tidak berlaku.",
            id="revocation",
        ),
        pytest.param(f"MEMUTUSKAN:\nPasal 1\nBeberapa ketentuan dalam {_MINISTRY} tentang X diubah:", id="amendment"),
    ],
)
def test_a_ministry_number_with_slashes_and_letters_is_read_whole(text: str) -> None:
    record = _metadata("PERATURAN MENTERI PERINDUSTRIAN\nNOMOR 5/M-IND/PER/1/2012\nTENTANG X\n" + text)
    assert record.regulation_number == "5/M-IND/PER/1/2012"
    cited = record.legal_bases + record.revokes_regulations + record.amends_regulations
    assert cited == ["Permen PERINDUSTRIAN 16/M-IND/PER/2/2011"]


# --- Dates -----------------------------------------------------------------------------

_ENACTED = (
    "Pasal 87\nPeraturan Pemerintah ini mulai berlaku pada tanggal diundangkan.\n"
    "Ditetapkan di Jakarta pada tanggal 11 April 2008 PRESIDEN REPUBLIK INDONESIA, ttd. "
    "DR. H. SUSILO BAMBANG YUDHOYONO Diundangkan di Jakarta pada tanggal 23 April 2008 MENTERI HUKUM"
)


@pytest.mark.parametrize("shape", _SHAPES)
def test_a_promulgation_date_after_the_signatory_in_the_same_block(shape: str) -> None:
    record = _metadata(_SHAPES[shape](_HEADER + _PREAMBLE + _ENACTED))
    assert (record.date, record.enacted_on, record.effective_date) == (D(2008, 4, 11), D(2008, 4, 23), D(2008, 4, 23))


@pytest.mark.parametrize(
    ("clause", "date"),
    [
        ("Ditetapkan di Jakarta\npada tanggal  24 Agustus 2012", D(2012, 8, 24)),
        ("Ditetapkan di Jakarta pada\ntanggal 24\nAgustus 2012", D(2012, 8, 24)),
        ("Ditetapkan di Jakarta pada tanggal 30-12-2025", D(2025, 12, 30)),
        ("Ditetapkan di Jakarta pada tanggal 30/12/2025", D(2025, 12, 30)),
        ("Ditetapkan di Jakarta pada tanggal 30-13-2025", None),
        # A mention in a sentence, lower case, is no enactment.
        ("sebagaimana ditetapkan di Jakarta pada tanggal 2 Mei 2010", None),
    ],
    ids=["doubled-space", "line-breaks", "numeric-dashes", "numeric-slashes", "no-such-month", "inside-a-sentence"],
)
def test_signing_date_clauses(clause: str, date: D | None) -> None:
    assert _metadata(_HEADER + "Pasal 1\nIsi.\n" + clause).date == date


@pytest.mark.parametrize(
    ("clause", "effective_date"),
    [
        ("mulai berlaku sejak ditetapkan.", D(2008, 4, 11)),
        ("mulai berlaku sejak tanggal diundangkan.", D(2008, 4, 23)),
        ("mulai berlaku pada saat diundangkan.", D(2008, 4, 23)),
        ("mulai berlaku pada tanggal 1-7-2008.", D(2008, 7, 1)),
        ("mulai berlaku setelah 30 (tiga puluh) hari terhitung sejak tanggal diundangkan.", None),
    ],
    ids=["since-established", "since-promulgated", "at-promulgation", "numeric-date", "a-delay-is-not-computed"],
)
def test_effective_date_wordings(clause: str, effective_date: D | None) -> None:
    text = _HEADER + "Pasal 87\nPeraturan Pemerintah ini " + clause + _ENACTED[_ENACTED.index("\nDitetapkan") :]
    assert _metadata(text).effective_date == effective_date


# --- Revocations -------------------------------------------------------------------------

_CLOSING = (
    "BAB XII KETENTUAN PENUTUP\n"
    "Pasal 85 Pada saat Peraturan Pemerintah ini mulai berlaku, semua Peraturan Perundang-undangan yang "
    "merupakan peraturan pelaksanaan dari Peraturan Pemerintah Nomor 64 Tahun 2000 tentang Perizinan "
    "(Lembaran Negara Republik Indonesia Tahun 2000 Nomor 137) dinyatakan masih tetap berlaku sepanjang tidak "
    "bertentangan dengan Peraturan Pemerintah ini.\n"
    "Pasal 86 Pada saat Peraturan Pemerintah ini mulai berlaku:\n"
    "a. Peraturan Pemerintah Nomor 63 Tahun 2000 tentang Keselamatan dicabut dan dinyatakan tidak berlaku;\n"
    "b. ketentuan mengenai perizinan Bahan Nuklir dalam Peraturan Pemerintah Nomor 29 Tahun 2008 tentang "
    "Perizinan dicabut dan dinyatakan tidak berlaku.\n"
    "Pasal 87 Peraturan Pemerintah ini mulai berlaku pada tanggal diundangkan."
)


@pytest.mark.parametrize("shape", _SHAPES)
def test_revocation_window_stops_at_the_article_heading_in_the_block(shape: str) -> None:
    assert _metadata(_HEADER + _PREAMBLE + _SHAPES[shape](_CLOSING)).revokes_regulations == ["PP 63/2000"]


@pytest.mark.parametrize(
    ("text", "revoked"),
    [
        pytest.param(
            "Pasal 5 Pada saat Peraturan Pemerintah ini mulai berlaku: a. Peraturan Pemerintah Nomor 1 Tahun 2000; "
            "b. Pasal 5 Peraturan Pemerintah Nomor 2 Tahun 2001; dan c. Peraturan Pemerintah Nomor 3 Tahun 2002, "
            "dicabut dan dinyatakan tidak berlaku.",
            ["PP 1/2000", "PP 3/2002"],
            id="items-split-at-semicolon-dan",
        ),
        pytest.param(
            "Pasal 5 Peraturan Pemerintah Nomor 1 Tahun 2000 tentang X dinyatakan tetap berlaku; Peraturan "
            "Pemerintah Nomor 2 Tahun 2001 tentang Y dicabut dan dinyatakan tidak berlaku.",
            ["PP 2/2001"],
            id="kept-in-force-item-before-the-revoked-one",
        ),
        pytest.param(
            "Pasal 38 Dengan berlakunya Peraturan Pemerintah ini, maka Peraturan\nPemerintah Nomor 13 Tahun 1975 "
            "(Lembaran Negara Tahun 1975 Nomor 17), dinyatakan\ntidak berlaku.",
            ["PP 13/1975"],
            id="without-dicabut",
        ),
        pytest.param(
            "2. Maksud dan Tujuan Surat Edaran ini sebagai pedoman. 3. Dengan berlakunya Surat Edaran ini, Surat "
            "Edaran Direktur Jenderal Pajak Nomor SE-12/PJ/2020 tentang X dinyatakan tidak berlaku lagi sejak 1 Mei.",
            ["SE SE-12/PJ/2020"],
            id="without-dicabut-in-a-circular-letter",
        ),
        pytest.param(
            "Pasal 3 Ketentuan dalam Peraturan Pemerintah Nomor 5 Tahun 2000 dinyatakan tidak berlaku untuk "
            "pemohon. Peraturan Pemerintah Nomor 6 Tahun 2001 masih berlaku.",
            [],
            id="not-applying-and-still-in-force",
        ),
        pytest.param(
            "Pasal 7 Pada saat Undang-Undang ini mulai berlaku, ketentuan sebagaimana dimaksud dalam\n"
            "Pasal 12 Undang-Undang Nomor 5 Tahun 1999 dicabut dan dinyatakan tidak berlaku.",
            [],
            id="an-article-cited-at-a-line-start-scopes-the-citation",
        ),
        pytest.param(
            "diatur dalam Pasal 5.\nPasal 52 Peraturan Pemerintah Nomor 27 Tahun 2002 tentang Limbah dicabut dan "
            "dinyatakan tidak berlaku.",
            ["PP 27/2002"],
            id="heading-directly-before-the-citation",
        ),
    ],
)
def test_revocation_clauses(text: str, revoked: list[str]) -> None:
    assert extract_revoked_regulations(TextIndex(text)) == revoked


# --- The regulation's own number and white space in the opening ----------------------------

_CONSIDERATIONS = (
    "Menimbang : bahwa untuk melaksanakan Pasal 16 Undang-Undang Nomor 10 Tahun 1997 dan Peraturan Menteri "
    "Keuangan Nomor 18/PMK.03/2021 tentang X;\n"
)


@pytest.mark.parametrize(
    ("number_line", "number"),
    [
        ("NOMOR 42TAHUN2022", "42/2022"),
        ("NOMOR42 TAHUN 2022", "42/2022"),
        ("NOMOR 42 TAHUN\n2022", "42/2022"),
        ("NOMOR 4Z TAHUN 2O22", "UNKNOWN"),
        ("NOMOR : 1 TAHUN 2022", "1/2022"),
        ("Nomor: 1 Tahun 2022", "1/2022"),
        ("NOMOR :\n1 TAHUN 2022", "1/2022"),
        ("NOMOR : PM 6 TAHUN 2025", "PM 6/2025"),
        ("NOMOR : IV TAHUN 2025", "IV/2025"),
    ],
    ids=["glued", "glued-keyword", "year-on-the-next-line", "unreadable", "colon", "colon-glued-title-case",
         "colon-then-line-break", "colon-letter-code", "colon-roman"],
)
def test_the_own_number_is_never_a_law_the_considerations_cite(number_line: str, number: str) -> None:
    text = "PERATURAN PEMERINTAH REPUBLIK INDONESIA\n" + number_line + "\nTENTANG\nX\n" + _PREAMBLE + _CONSIDERATIONS
    assert _metadata(text).regulation_number == number


@pytest.mark.parametrize(
    "preamble",
    [
        "DENGAN  RAHMAT  TUHAN YANG MAHA ESA\nPRESIDEN REPUBLIK INDONESIA,",
        "DENGAN\nRAHMAT TUHAN YANG MAHA ESA",
        "PRESIDEN  REPUBLIK\nINDONESIA,",
    ],
)
def test_title_and_subject_end_at_a_preamble_phrase_spaced_any_way(preamble: str) -> None:
    record = _metadata("PERATURAN PEMERINTAH\nNOMOR 5 TAHUN 2020\nTENTANG\nPERIZINAN NUKLIR\n" + preamble + "\nMENTERI")
    assert (record.title, record.about) == (
        "PERATURAN PEMERINTAH NOMOR 5 TAHUN 2020 TENTANG PERIZINAN NUKLIR",
        "PERIZINAN NUKLIR",
    )


# --- Through the loader and the parser, on a page joined into one block ----------------------

_JOINED_PAGE = (
    _HEADER + _PREAMBLE + _BASES + "Pasal 1 Dalam Peraturan Pemerintah ini yang dimaksud dengan izin. " + _CLOSING
    + " Ditetapkan di Jakarta pada tanggal 11 April 2008 PRESIDEN REPUBLIK INDONESIA, ttd. SUSILO BAMBANG "
    "YUDHOYONO Diundangkan di Jakarta pada tanggal 23 April 2008"
).replace("\n", " ")  # fmt: skip


def test_document_keys_of_a_page_joined_into_one_block(tmp_path: Path) -> None:
    path = tmp_path / "pp-29-2008.pdf"
    with pymupdf.open() as document:
        page = document.new_page(width=595, height=1400)
        assert page.insert_textbox(pymupdf.Rect(40, 40, 555, 1380), _JOINED_PAGE, fontsize=9) >= 0
        document.save(path)
    elements = PyMuPDFLoader().load(str(path))
    assert len([element for element in elements if element["text"].strip()]) == 1
    metadata = VIVarizareruVeveza().parse(elements)[0]["metadata"]
    assert {
        key: metadata[key]
        for key in (Key.NUMBER, Key.LEGAL_BASES, Key.REVOKES_REGULATIONS, Key.DATE, Key.ENACTED_ON, Key.EFFECTIVE_DATE)
    } == {
        Key.NUMBER: "29/2008",
        Key.LEGAL_BASES: ["UUD 1945", "UU 10/1997", "PP 63/2000"],
        Key.REVOKES_REGULATIONS: ["PP 63/2000"],
        Key.DATE: "2008-04-11",
        Key.ENACTED_ON: "2008-04-23",
        Key.EFFECTIVE_DATE: "2008-04-23",
    }
