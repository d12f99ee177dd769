"""The regulation's own facts come from its heading, whatever the front matter above it cites; numbers of
the issuers' own forms and signing lines as print sets them are read."""

from __future__ import annotations

import datetime

import pytest

from kavo_ferrant.parser.id_regulation import extract_regulation_metadata
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key

D = datetime.date

_NOTICE = (
    "Dokumen ini telah ditandatangani secara elektronik menggunakan sertifikat elektronik yang diterbitkan oleh "
    "Balai Besar Sertifikasi Elektronik (BSrE), BSSN sesuai dengan Undang Undang No 11 Tahun 2008 tentang "
    "Informasi dan Transaksi Elektronik"
)
_DPRD_HEADING = "PERATURAN DPRD KOTA MADIUN\nNOMOR 1 TAHUN 2024\nTENTANG\nTATA TERTIB DEWAN PERWAKILAN RAKYAT DAERAH"
_DPRD_REST = """DENGAN RAHMAT TUHAN YANG MAHA ESA
DEWAN PERWAKILAN RAKYAT DAERAH KOTA MADIUN,
Menimbang : bahwa untuk melaksanakan ketentuan Pasal 22 perlu menetapkan tata tertib;
Mengingat : 1. Undang-Undang Nomor 23 Tahun 2014 tentang Pemerintahan Daerah;
MEMUTUSKAN:
Menetapkan : PERATURAN DPRD TENTANG TATA TERTIB DEWAN PERWAKILAN RAKYAT DAERAH.
Pasal 1
Tata tertib ini berlaku bagi anggota.
Pasal 2
Peraturan DPRD ini mulai berlaku pada tanggal diundangkan.
Ditetapkan di Madiun
pada tanggal 8 Januari 2024"""

_LAPAN_DECREE = """KEPUTUSAN PRESIDEN REPUBLIK INDONESIA
NOMOR 62 TAHUN 2001
TENTANG
PERUBAHAN ATAS KEPUTUSAN PRESIDEN NOMOR 132 TAHUN 1998 TENTANG ORGANISASI LEMBAGA PENERBANGAN DAN ANTARIKSA NASIONAL
PRESIDEN REPUBLIK INDONESIA,
Menimbang : bahwa perlu mengubah susunan organisasi;
Mengingat : Pasal 4 ayat (1) Undang-Undang Dasar 1945;
MEMUTUSKAN:
Menetapkan : KEPUTUSAN PRESIDEN TENTANG PERUBAHAN ATAS KEPUTUSAN PRESIDEN NOMOR 132 TAHUN 1998.
Pasal I
Beberapa ketentuan dalam Keputusan Presiden Nomor 132 Tahun 1998 diubah sebagai berikut:
1. Ketentuan Pasal 2 diubah sehingga berbunyi sebagai berikut:
Pasal 2
LAPAN dipimpin oleh seorang Kepala.
Pasal II
Keputusan Presiden ini mulai berlaku pada tanggal ditetapkan.
Ditetapkan di Jakarta
pada tanggal 5 Juni 2001"""
_RUNNING_HEAD = "Himpunan Peraturan tentang Organisasi LAPAN Tahun 1963-2005"


def _facts(text: str) -> tuple:
    record = extract_regulation_metadata(text, "/data/regulation.pdf")
    return record.legislation_type, record.regulation_number, record.year, record.is_amendment


@pytest.mark.parametrize(
    "front",
    [
        pytest.param(f"SALINAN\n{_NOTICE}\n", id="notice-lines-above-the-heading"),
        pytest.param(f"SALINAN {_NOTICE} ", id="notice-joined-to-the-heading"),
        pytest.param("SALINAN\n" + _NOTICE.replace("sesuai dengan ", "sesuai dengan\n") + "\n",
                     id="notice-broken-before-the-cited-law"),
        pytest.param(f"SALINAN\n{_NOTICE.upper()}\n", id="notice-in-capitals"),
    ],
)  # fmt: skip
def test_a_law_the_signature_notice_cites_is_not_the_regulations_identity(front: str) -> None:
    text = front + _DPRD_HEADING + "\n" + _DPRD_REST
    record = extract_regulation_metadata(text, "/data/perda.pdf")
    assert (record.regulation_number, record.year) == ("1/2024", 2024)
    assert record.title.startswith("PERATURAN DPRD KOTA MADIUN NOMOR 1 TAHUN 2024 TENTANG TATA TERTIB")
    assert record.about.startswith("TATA TERTIB DEWAN PERWAKILAN RAKYAT DAERAH")
    assert record.legislation_type != "UU" and not record.is_amendment
    assert record.date == D(2024, 1, 8)


@pytest.mark.parametrize(
    "running_head",
    [
        pytest.param(f"{_RUNNING_HEAD}\n-1-\n", id="head-and-page-number-on-lines-of-their-own"),
        pytest.param(f"{_RUNNING_HEAD} -1-\n", id="page-number-joined-to-the-head"),
        pytest.param(f"{_RUNNING_HEAD.upper()}\n-1-\n", id="head-in-capitals"),
        pytest.param("", id="without-a-running-head"),
    ],
)
def test_an_amending_decree_under_a_compilations_running_head_is_read(running_head: str) -> None:
    assert _facts(running_head + _LAPAN_DECREE) == ("Kep", "62/2001", 2001, True)


def test_the_parser_tags_the_decree_under_the_running_head_as_an_amendment() -> None:
    lines = [_RUNNING_HEAD, "-1-", *_LAPAN_DECREE.split("\n")]
    elements = [{"text": line, "metadata": {"source": "/data/keppres.pdf", "page_number": 1}} for line in lines]
    metadata = VIVarizareruVeveza().parse(elements)[0]["metadata"]
    assert (metadata[Key.LEGISLATION_TYPE], metadata[Key.NUMBER], metadata[Key.YEAR], metadata[Key.IS_AMENDMENT]) == (
        "Kep", "62/2001", 2001, True
    )  # fmt: skip


@pytest.mark.parametrize(
    ("heading", "number", "year"),
    [
        pytest.param("KEPUTUSAN WALI KOTA MADIUN\nNOMOR 188.45-52/2023\nTENTANG\nPENETAPAN LOKASI",
                     "188.45-52/2023", 2023, id="dotted-and-hyphenated-first-code"),
        pytest.param("KEPUTUSAN WALI KOTA MADIUN NOMOR 188.45-52/2023 TENTANG PENETAPAN LOKASI",
                     "188.45-52/2023", 2023, id="dotted-code-joined-into-one-line"),
        pytest.param("PERATURAN KEPALA LEMBAGA PENERBANGAN DAN ANTARIKSA NASIONAL\nNOMOR PER/185/X/2008\nTENTANG\n"
                     "ORGANISASI DAN TATA KERJA", "PER/185/X/2008", 2008, id="letter-code-before-a-slash"),
        pytest.param("SURAT EDARAN DIREKTUR JENDERAL KEBUDAYAAN\nNOMOR 159.1/SE/Dk/2022\nTENTANG\nPELESTARIAN",
                     "159.1/SE/Dk/2022", 2022, id="dotted-code-of-a-circular"),
        pytest.param("SURAT EDARAN DIREKTUR JENDERAL KEBUDAYAAN\nNOMOR : 159.1/SE/Dk/2022\nTENTANG\nPELESTARIAN",
                     "159.1/SE/Dk/2022", 2022, id="colon-after-the-number-word"),
    ],
)  # fmt: skip
def test_numbers_of_the_issuers_own_forms_are_read(heading: str, number: str, year: int) -> None:
    text = heading + "\nMenimbang : bahwa perlu ditetapkan.\nMEMUTUSKAN:\nPasal 1\nIsi."
    record = extract_regulation_metadata(text, "/data/regulation.pdf")
    assert (record.regulation_number, record.year) == (number, year)


_BODY = "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 5 TAHUN 2005\nTENTANG\nPAJAK\nMEMUTUSKAN:\nPasal 1\nIsi.\n"


@pytest.mark.parametrize(
    ("closing", "signed", "promulgated"),
    [
        pytest.param("Di sahkan di Jakarta\npada tanggal 3 Mei 2005", D(2005, 5, 3), None, id="verb-split-after-di"),
        pytest.param("Isi terakhir. Di sahkan di Jakarta pada tanggal 3 Mei 2005", D(2005, 5, 3), None,
                     id="split-verb-after-a-full-stop"),
        pytest.param("DI SAHKAN DI JAKARTA\nPADA TANGGAL 3 MEI 2005", D(2005, 5, 3), None, id="split-verb-in-capitals"),
        pytest.param("Disahkan di Jakarta\npada tanggal 3 Mei 2005\nDiundangkan\npada tanggal 5 Mei 2005",
                     D(2005, 5, 3), D(2005, 5, 5), id="promulgated-without-a-place"),
        pytest.param("Disahkan di Jakarta pada tanggal 3 Mei 2005 Diundangkan pada tanggal 5 Mei 2005",
                     D(2005, 5, 3), D(2005, 5, 5), id="no-place-joined-into-one-line"),
        pytest.param("Ditetapkan di Jakarta\npada tanggal, 18 Nopember 2005", D(2005, 11, 18), None,
                     id="comma-after-tanggal"),
        pytest.param("Diundangkan di Jakarta pada tanggal, 18 Nopember 2005", None, D(2005, 11, 18),
                     id="comma-after-tanggal-of-the-promulgation"),
        # Prose that goes on into the verb is an entry-into-force clause, no promulgation line.
        pytest.param("Undang-undang ini mulai berlaku sejak diundangkan pada tanggal 1 Januari 2006.", None, None,
                     id="verb-inside-a-sentence"),
    ],
)  # fmt: skip
def test_signing_lines_as_print_sets_them_are_read(
    closing: str, signed: datetime.date | None, promulgated: datetime.date | None
) -> None:
    record = extract_regulation_metadata(_BODY + closing, "/data/law.pdf")
    assert (record.date, record.enacted_on) == (signed, promulgated)


@pytest.mark.parametrize(
    ("text", "title", "number"),
    [
        pytest.param("MEMUTUSKAN:\nMenetapkan : UNDANG-UNDANG TENTANG PAJAK.\nPasal 1\nUndang-Undang Nomor 5 Tahun "
                     "1990 tetap berlaku.", "UNDANG-UNDANG TENTANG PAJAK.", "UNKNOWN", id="text-opening-at-the-enactment"),
        pytest.param(f"{_RUNNING_HEAD}\nMenimbang : bahwa perlu;\nPasal 1\nUndang-Undang Nomor 5 Tahun 1990 tetap "
                     "berlaku.", "", "UNKNOWN", id="running-head-over-a-page-without-its-heading"),
    ],
)  # fmt: skip
def test_no_law_cited_after_the_preamble_opens_stands_in_for_a_missing_heading(
    text: str, title: str, number: str
) -> None:
    record = extract_regulation_metadata(text, "/data/law.pdf")
    assert (record.title, record.regulation_number) == (title, number)
