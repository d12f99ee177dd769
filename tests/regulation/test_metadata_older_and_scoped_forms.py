"""Regulation facts in the shapes older laws and scoped revocations print: what the reader takes and what it leaves."""

from __future__ import annotations

import datetime

import pytest

from kavo_ferrant.parser.id_regulation import extract_regulation_metadata
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key

D = datetime.date


def _read(text: str):
    return extract_regulation_metadata(text, "/data/law.pdf")


# --- Revocations ------------------------------------------------------------------

_KEPT = "\nPasal 81\nUndang-Undang Nomor 9 Tahun 1999 tentang Lain tetap berlaku."


@pytest.mark.parametrize(
    ("body", "revoked"),
    [
        pytest.param(
            "Pasal 50\n(1) Dengan berlakunya Undang-Undang ini Pasal 27 Undang-Undang Nomor 31 Tahun 1999 tentang "
            "Pemberantasan Tindak Pidana Korupsi dinyatakan tidak berlaku;\n(2) Undang-Undang Nomor 3 Tahun 1971 "
            "tentang Pemberantasan Korupsi dicabut dan dinyatakan tidak berlaku.",
            ["UU 3/1971"],
            id="article-after-this-law",
        ),
        pytest.param(
            "Pasal 50\nDengan berlakunya Undang-Undang ini Pasal 10 sampai dengan Pasal 19 Undang-Undang Nomor 31 "
            "Tahun 1999 dinyatakan tidak berlaku.",
            [],
            id="article-range",
        ),
        pytest.param(
            "Pasal 50\nDengan berlakunya Undang-Undang ini BAB IV Undang-Undang Nomor 31 Tahun 1999 dinyatakan "
            "tidak berlaku.",
            [],
            id="chapter",
        ),
        pytest.param(
            "Pasal 80\nDengan berlakunya Undang-undang ini, maka dinyatakan tidak berlaku:\n1. Boschordonnantie "
            "Java en Madoera 1927 (Staatsblad 1927 No.\n221);\n2. Undang-undang Nomor 5 Tahun 1967 tentang "
            "Ketentuan-ketentuan Pokok Kehutanan (Lembaran Negara Tahun 1967 Nomor 8);\n3. Undang-undang Nomor 7 "
            "pnps Tahun 1963 tentang Pencegahan.\n4. Undang-undang Nomor 8 Tahun 1964 tentang Lain." + _KEPT,
            ["UU 5/1967", "UU 7/1963"],
            id="numbered-list-after-the-verb",
        ),
        pytest.param(
            "Pasal 80 DENGAN BERLAKUNYA UNDANG-UNDANG INI, DINYATAKAN TIDAK BERLAKU LAGI: a. UNDANG-UNDANG NOMOR 7 "
            "PRP TAHUN 1960 TENTANG A; b. Undang-undang Nomor 8 Tahun 1961 tentang B." + _KEPT,
            ["UU 7/1960", "UU 8/1961"],
            id="joined-upper-case-list-with-lagi",
        ),
        pytest.param(
            "Pasal 9\nPada saat Peraturan Menteri ini mulai berlaku, dicabut dan dinyatakan tidak berlaku:\n"
            "a. Peraturan Menteri Perindustrian Nomor 16/M-IND/PER/2/2011 tentang Satu;\n"
            "b. Pasal 3 Peraturan Menteri Perindustrian Nomor 17/M-IND/PER/2/2012 tentang Dua.",
            ["Permen PERINDUSTRIAN 16/M-IND/PER/2/2011"],
            id="ministerial-slash-numbers-listed",
        ),
        pytest.param(
            "Pasal 9\nPada saat Peraturan Menteri ini mulai berlaku:\na. Peraturan Menteri Perindustrian Nomor "
            "16/M-IND/PER/2/2011 tentang Satu; dan\nb. Peraturan Menteri Perindustrian Nomor 17/M-IND/PER/2/2012 "
            "tentang Dua,\ndicabut dan dinyatakan tidak berlaku.",
            ["Permen PERINDUSTRIAN 16/M-IND/PER/2/2011", "Permen PERINDUSTRIAN 17/M-IND/PER/2/2012"],
            id="ministerial-slash-numbers-before-the-verb",
        ),
        pytest.param(
            "Pasal 9\nPada saat Peraturan Menteri ini mulai berlaku:\na. Peraturan Menteri Perindustrian Nomor 16/M-\n"
            "IND/PER/2/2011 tentang Satu; dan\nb. Peraturan Menteri Perindustrian Nomor 02/M\u2013IND/PER/1/2014 "
            "tentang Dua,\ndicabut dan dinyatakan tidak berlaku.",
            ["Permen PERINDUSTRIAN 16/M-IND/PER/2/2011", "Permen PERINDUSTRIAN 02/M-IND/PER/1/2014"],
            id="ministerial-slash-numbers-broken-at-a-hyphen-or-with-a-dash",
        ),
        pytest.param(
            "Pasal 9\nPada saat Peraturan Menteri ini mulai berlaku:\na. Peraturan Menteri Perindustrian Nomor 16/M- "
            "IND/PER/2/2011 tentang Satu; dan\nb. Peraturan Menteri Perindustrian Nomor 17/M-\tIND/PER/2/2012 "
            "tentang Dua,\ndicabut dan dinyatakan tidak berlaku.",
            ["Permen PERINDUSTRIAN 16/M-IND/PER/2/2011", "Permen PERINDUSTRIAN 17/M-IND/PER/2/2012"],
            id="ministerial-slash-numbers-whose-line-break-became-a-blank",
        ),
        pytest.param(
            "Pasal 192\nPada saat Undang-undang ini mulai berlaku, maka:\n1. Undang-undang Nomor 12 Tahun 1948 tentang "
            "Kerja (Lembaran Negara Tahun 1948 Nomor 23);\n2. Undang-undang No. 14 Tahun 1969 tentang "
            "Ketentuan-ketentuan Pokok Mengenai Tenaga Kerja (Lembaran Negara Tahun 1969 Nomor 55, Tambahan Lembaran "
            "Negara Nomor 2912);\n3. UNDANG-UNDANG NOMER. 25 TAHUN 1997 tentang Ketenagakerjaan;\ndicabut dan "
            "dinyatakan tidak berlaku.",
            ["UU 12/1948", "UU 14/1969", "UU 25/1997"],
            id="citations-with-no-and-nomer-among-nomor",
        ),
        pytest.param(
            "Pasal 58\nDengan berlakunya Undang-Undang ini, maka dinyatakan tidak berlaku:\na.\nUndang-Undang Nomor 5 "
            "Tahun 1960 tentang Agraria;\nb.\nUndang-Undang Nomor 6 Tahun 1961 tentang Hal.\nPasal 59\n"
            "Undang-Undang Nomor 7 Tahun 1962 tetap berlaku.",
            ["UU 5/1960", "UU 6/1961"],
            id="list-markers-alone-on-their-lines",
        ),
        pytest.param(
            "Pasal 58\nDengan berlakunya Undang-Undang ini, maka dinyatakan tidak berlaku:\n 1.\nUndang-Undang Nomor 5 "
            "Tahun 1960 tentang Agraria.\nUndang-Undang Nomor 7 Tahun 1962 tentang Lain.",
            ["UU 5/1960"],
            id="a-lone-marker-does-not-end-the-list-its-full-stop-does",
        ),
    ],
)
def test_revoked_regulations(body: str, revoked: list[str]) -> None:
    assert _read(body).revokes_regulations == revoked


# --- Amending subjects, the own number and year ---------------------------------------

_PREAMBLE = "DENGAN RAHMAT TUHAN YANG MAHA ESA\nPRESIDEN REPUBLIK INDONESIA,\nMenimbang : bahwa perlu.\nMEMUTUSKAN:\n"


@pytest.mark.parametrize(
    ("header", "fields"),
    [
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 4 TAHUN 1975\nTENTANG\nPERUBAHAN UNDANG-UNDANG NOMOR 15 TAHUN "
            "1969 TENTANG PEMILIHAN UMUM\n",
            (True, "4/1975", 1975, "UU 4/1975", ["UU 15/1969"]),
            id="older-form-without-atas",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 4 TAHUN 1975\nTENTANG\nPERUBAHAN DAN TAMBAHAN ATAS "
            "UNDANG-UNDANG NOMOR 15 TAHUN 1969\n",
            (True, "4/1975", 1975, "UU 4/1975", ["UU 15/1969"]),
            id="amendment-and-addition",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nTENTANG\nPERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 TAHUN 2015 TENTANG "
            "PEMILIHAN\n",
            (True, "UNKNOWN", 0, None, ["UU 1/2015"]),
            id="own-number-missing-is-not-the-amended-one",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR  TAHUN 2016\nTENTANG\nPERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 "
            "TAHUN 2015\n",
            (True, "UNKNOWN", 2016, None, ["UU 1/2015"]),
            id="own-year-without-number",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 5 TAHUN 1974\nTENTANG\nPERUBAHAN IKLIM\n",
            (False, "5/1974", 1974, "UU 5/1974", []),
            id="a-subject-about-change-amends-nothing",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 8 TAHUN 1970\nTENTANG\nPERUBAHAN DAN TAMBAHAN ORDONANSI PAJAK "
            "PERSEROAN 1925\n",
            (True, "8/1970", 1970, "UU 8/1970", []),
            id="amended-ordinance-without-a-number",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 7 TAHUN 1951\nTENTANG\nPERUBAHAN DAN TAMBAHAN\nUNDANG-UNDANG "
            "LALU-LINTAS JALAN (WEGVERKEERSORDONNANTIE, STAATSBLAD 1933 NO. 86)\n",
            (True, "7/1951", 1951, "UU 7/1951", []),
            id="amended-law-named-by-its-gazette-split-by-a-line-break",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 3 TAHUN 1952\nTENTANG\nPERUBAHAN  KEDUA  ORDONNANTIE "
            "BEA METERAI 1921\n",
            (True, "3/1952", 1952, "UU 3/1952", []),
            id="second-amendment-of-an-ordinance-doubled-spaces",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 2 TAHUN 1960\nTENTANG\nPERUBAHAN DAN TAMBAHAN ATAS KETETAPAN "
            "TARIF BEA\n",
            (True, "2/1960", 1960, "UU 2/1960", []),
            id="amendment-and-addition-of-a-decree",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 6 TAHUN 1974\nTENTANG\nPERUBAHAN BATAS WILAYAH KOTAMADYA "
            "DAN PERATURAN DAERAH\n",
            (False, "6/1974", 1974, "UU 6/1974", []),
            id="change-of-boundaries-amends-nothing",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 16 TAHUN 1956\nTENTANG\nPENGUBAHAN DAN PENAMBAHAN ORDONANSI "
            "CUKAI TEMBAKAU (STAATSBLAD 1932 NO. 517)\n",
            (True, "16/1956", 1956, "UU 16/1956", []),
            id="pengubahan-dan-penambahan-of-an-ordinance",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 12 TAHUN 1950\nTENTANG\nMENAMBAH DAN MENGUBAH UNDANG-UNDANG "
            "NOMOR 3 TAHUN 1948\n",
            (True, "12/1950", 1950, "UU 12/1950", ["UU 3/1948"]),
            id="menambah-dan-mengubah",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 2 TAHUN 1951\nTENTANG\nPENGUBAHAN\nREGLEMEN PAJAK\n",
            (True, "2/1951", 1951, "UU 2/1951", []),
            id="pengubahan-reglemen-split-by-a-line-break",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 5 TAHUN 1951\nTENTANG\nPENGUBAHAN NAMA JALAN\n",
            (False, "5/1951", 1951, "UU 5/1951", []),
            id="a-change-of-names-amends-nothing",
        ),
        pytest.param(
            "PRESIDEN\nREPUBLIK INDONESIA\nUNDANG-UNDANG NO. 17 TAHUN 1946\nTENTANG\nPAJAK\n",
            (False, "17/1946", 1946, "UU 17/1946", []),
            id="no-for-nomor",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA no.11 tahun 1946\nTENTANG\nPERUBAHAN UNDANG-UNDANG NO. 2 TAHUN 1945\n",
            (True, "11/1946", 1946, "UU 11/1946", []),
            id="no-for-nomor-lower-case-and-the-amended-law-in-the-subject",
        ),
        pytest.param(
            "LEMBARAN NEGARA REPUBLIK INDONESIA\nNo. 12 TAHUN 1950\nUNDANG-UNDANG NO. 4 TAHUN 1950\nTENTANG\nPAJAK\n",
            (False, "4/1950", 1950, "UU 4/1950", []),
            id="no-for-nomor-under-a-gazette-masthead",
        ),
        pytest.param(
            "UNDANG-UNDANG (UU)  1949 No. 10 (10/1949)\nTENTANG\nPAJAK\n",
            (False, "10/1949", 1949, "UU 10/1949", []),
            id="year-before-the-number-with-its-slash-form",
        ),
        pytest.param(
            "UNDANG-UNDANG (UU)\n1949 No. 8\n(8/1949)\nTENTANG\nPAJAK\n",
            (False, "8/1949", 1949, "UU 8/1949", []),
            id="year-before-the-number-split-by-line-breaks",
        ),
        pytest.param(
            "UNDANG-UNDANG (UU) 1949 No. 8 (9/1949)\nTENTANG\nPAJAK STAATSBLAD 1932 No. 517\n",
            (False, "UNKNOWN", 1949, None, []),
            id="a-slash-form-that-disagrees-or-a-gazette-number-is-no-own-number",
        ),
        pytest.param(
            "UNDANG-UNDANG 1947 Nomer. 19.  *)\nTENTANG\nPAJAK\n",
            (False, "19/1947", 1947, "UU 19/1947", []),
            id="year-first-with-nomer-and-a-footnote-mark",
        ),
        pytest.param(
            "UNDANG-UNDANG\n1947 NOMOR 19 TENTANG PAJAK\n",
            (False, "19/1947", 1947, "UU 19/1947", []),
            id="year-first-with-nomor-on-one-line",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNomer 19 Tahun 1947\nTENTANG\nPAJAK\n",
            (False, "19/1947", 1947, "UU 19/1947", []),
            id="nomer-before-tahun",
        ),
        pytest.param(
            "UNDANG-UNDANG REPUBLIK INDONESIA\nTENTANG\nPAJAK STAATSBLAD 1932 No. 517\n",
            (False, "UNKNOWN", 0, None, []),
            id="a-year-first-gazette-number-in-the-subject-is-no-own-number",
        ),
    ],
)
def test_amending_subjects_and_the_own_number(header: str, fields: tuple) -> None:
    record = _read(header + _PREAMBLE + "Pasal I\nisi\nPasal II\nisi")
    assert (
        record.is_amendment,
        record.regulation_number,
        record.year,
        record.regulation_id,
        record.amends_regulations,
    ) == fields


@pytest.mark.parametrize(
    "type_word", ["UNDANG\u2010UNDANG", "UNDANG - UNDANG", "UNDANG\u2013UNDANG", "UNDANG -UNDANG", "UNDANG UNDANG"]
)
def test_the_type_word_with_other_dashes_or_spaced(type_word: str) -> None:
    record = _read(f"{type_word} REPUBLIK INDONESIA\nNOMOR 8 TAHUN 1970\nTENTANG\nPAJAK\n" + _PREAMBLE)
    assert (record.legislation_type, record.regulation_id) == ("UU", "UU 8/1970")
    assert record.title.upper().startswith("UNDANG-UNDANG REPUBLIK INDONESIA")


# --- Dates ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    ("tail", "dates"),
    [
        pytest.param(
            "Disahkan di Jakarta\npada tanggal28 Juni 2002\nDiundangkan di Jakarta\npada tanggal 29 Juni 2002",
            (D(2002, 6, 28), D(2002, 6, 29), None),
            id="day-glued-to-tanggal",
        ),
        pytest.param(
            "mulai berlaku pada tanggal 1 Djuli 1970.\nDisahkan di Djakarta\npada tanggal 2 Djuni 1970\n"
            "Diundangkan di Djakarta\npada tanggal 3 Djanuari 1971",
            (D(1970, 6, 2), D(1971, 1, 3), D(1970, 7, 1)),
            id="spellings-before-1972",
        ),
        pytest.param(
            "DITETAPKAN DI JAKARTA PADA TANGGAL 5 NOPEMBER 1990 DIUNDANGKAN DI JAKARTA PADA TANGGAL 6 PEBRUARI 1991",
            (D(1990, 11, 5), D(1991, 2, 6), None),
            id="later-variants-upper-case-joined",
        ),
        pytest.param(
            "Disyahkan di Jakarta\npada tanggal 2 Djuni 1950\nDiumumkan di Jakarta\npada tanggal 3 Djuni 1950",
            (D(1950, 6, 2), D(1950, 6, 3), None),
            id="older-verbs-disyahkan-and-diumumkan",
        ),
        pytest.param(
            "Ditetapkan Di Jakarta,\nPada Tanggal 26 Desember1974\n"
            "Diundangkan di Jakarta\npada tanggal 27 Desember 1974",
            (D(1974, 12, 26), D(1974, 12, 27), None),
            id="capitals-and-a-year-glued-to-the-month",
        ),
        pytest.param(
            "Disahkan di Jakarta\npada tanggat 17 September 1992\n"
            "Diundangkan di Jakarta\npada tanggal 18 September 1992",
            (D(1992, 9, 17), D(1992, 9, 18), None),
            id="tanggal-mistyped",
        ),
        pytest.param(
            "DISAHKAN DI JAKARTA PADA TANGGAT 17 SEPTEMBER 1992 DIUMUMKAN DI JAKARTA PADA TANGGAL 18 SEPTEMBER1992",
            (D(1992, 9, 17), D(1992, 9, 18), None),
            id="all-three-upper-case-joined",
        ),
        pytest.param(
            "mulai berlaku pada tanggal diundangkan.\nDisahkan di       pada tanggal 30 April 2008\n"
            "Diundangkan di  pada tanggal 2 Mei 2008",
            (D(2008, 4, 30), D(2008, 5, 2), D(2008, 5, 2)),
            id="place-left-blank",
        ),
        pytest.param(
            "Disahkan di\npada tanggal 30 April 2008\nDiundangkan di :\npada tanggal 2 Mei 2008",
            (D(2008, 4, 30), D(2008, 5, 2), None),
            id="place-left-blank-before-a-line-break",
        ),
    ],
)
def test_dates_in_older_spellings_and_print(tail: str, dates: tuple) -> None:
    record = _read("Pasal 1\nisi.\n" + tail)
    assert (record.date, record.enacted_on, record.effective_date) == dates


def test_a_signing_line_without_a_place_in_the_enactment_tail_dates_the_law() -> None:
    lines = [
        "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 12 TAHUN 2008", "TENTANG", "PEMERINTAHAN DAERAH",
        "Menetapkan : UNDANG-UNDANG TENTANG PEMERINTAHAN DAERAH.", "Pasal 1", "Isi pasal satu.", "Pasal 2",
        "Undang-Undang ini mulai berlaku pada tanggal diundangkan.",
        "Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-Undang ini dengan penempatannya dalam "
        "Lembaran Negara Republik Indonesia.",
        "Disahkan di       pada tanggal 30 April 2008", "PRESIDEN REPUBLIK INDONESIA,", "ttd.",
        "DR. H. SUSILO BAMBANG YUDHOYONO", "Diundangkan di  pada tanggal 30 April 2008",
        "MENTERI HUKUM DAN HAK ASASI MANUSIA REPUBLIK INDONESIA,", "ttd.", "ANDI MATTALATTA",
    ]
    parsed = VIVarizareruVeveza().parse([{"text": line, "metadata": {"source": "/data/law.pdf"}} for line in lines])
    (signing,) = [e["metadata"] for e in parsed if e["text"].startswith("Disahkan")]
    assert signing[Key.STRUCTURE] == "enactment_tail"
    assert (signing[Key.DATE], signing[Key.ENACTED_ON], signing[Key.EFFECTIVE_DATE]) == ("2008-04-30",) * 3


# --- Legal bases -----------------------------------------------------------------------


@pytest.mark.parametrize(
    ("items", "bases"),
    [
        pytest.param(
            "Pasal 5 ayat (1) dan Pasal 20 ayat (1) Undang-Undang Dasar Negara Republik Indonesia Tahun 1945 dan "
            "Undang-Undang Nomor 5 Tahun 1997 tentang Psikotropika;",
            ["UUD 1945", "UU 5/1997"],
            id="constitution-then-a-law-in-one-item",
        ),
        pytest.param(
            "1. Undang-Undang Nomor 1 Tahun 2000 tentang A;2. Undang-Undang Nomor 2 Tahun 2002 tentang B;",
            ["UU 1/2000", "UU 2/2002"],
            id="run-together-items-split-at-the-next-number",
        ),
        pytest.param(
            "1. Undang-undang No. 14 Tahun 1969 tentang Tenaga Kerja;\n2. Undang-undang Nomer 5 Tahun 1960 tentang "
            "Agraria;",
            ["UU 14/1969", "UU 5/1960"],
            id="no-and-nomer-for-nomor",
        ),
        pytest.param(
            "1. Undang-Undang Nomor 1 Tahun 2000 tentang A; 5. Peraturan Pemerintah Nomor 9 Tahun 2001 tentang C;\n"
            "2. Undang-Undang Nomor 2 Tahun 2002 tentang B;",
            ["UU 1/2000", "UU 2/2002"],
            id="no-split-at-another-number",
        ),
    ],
)
def test_legal_basis_items(items: str, bases: list[str]) -> None:
    record = _read("PERATURAN PEMERINTAH\nNOMOR 3 TAHUN 2003\nTENTANG\nX\nMenimbang : bahwa perlu;\nMengingat : " + items
                   + "\nMEMUTUSKAN:\nPasal 1\nisi")  # fmt: skip
    assert record.legal_bases == bases


@pytest.mark.parametrize(
    "catchword",
    [
        pytest.param("Mengingat : \u2026\n", id="label-and-ellipsis-on-one-line"),
        pytest.param("Mengingat\n: . . .\n", id="label-alone-then-dots"),
    ],
)
def test_a_label_whose_list_is_a_page_catchword_leaves_the_list_to_the_next_page(catchword: str) -> None:
    record = _read(
        "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 6 TAHUN 1983\nTENTANG\nPAJAK\nMenimbang : bahwa perlu;\n"
        + catchword
        + "PRESIDEN REPUBLIK INDONESIA\n- 2 -\nMengingat : 1. Pasal 5 ayat (1) Undang-Undang Dasar 1945; 2. Ketetapan "
        "Majelis Nomor II/MPR/1983 tentang Garis-garis Besar Haluan Negara; 3. Undang-undang Nomor 8 Tahun 1981 "
        "tentang Hukum Acara Pidana;\nMEMUTUSKAN:\nPasal 1\nisi"
    )
    assert record.legal_bases == ["UUD 1945", "UU 8/1981"]
