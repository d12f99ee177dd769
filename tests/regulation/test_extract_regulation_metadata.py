"""Whole documents through `extract_regulation_metadata`."""

from __future__ import annotations

import datetime

import pytest

from kavo_ferrant.parser.id_regulation import (
    LegislationType,
    VIVarizareruVevezaMetadata,
    extract_regulation_metadata,
)

D = datetime.date

MINISTERIAL_REGULATION = """SALINAN
PERATURAN MENTERI KESEHATAN REPUBLIK INDONESIA
NOMOR 5 TAHUN 2021
TENTANG
PENYELENGGARAAN PERIZINAN BERUSAHA
DENGAN RAHMAT TUHAN YANG MAHA ESA
MENTERI KESEHATAN REPUBLIK INDONESIA,
Menimbang : bahwa untuk melaksanakan ketentuan Pasal 5 perlu menetapkan Peraturan Menteri;
Mengingat : 1. Undang-Undang Nomor 36 Tahun 2009 tentang Kesehatan;
2. Peraturan Pemerintah Nomor 5 Tahun 2021 tentang Penyelenggaraan Perizinan Berusaha Berbasis Risiko;
3. Peraturan Menteri Kesehatan Nomor 25 Tahun 2020 tentang Organisasi dan Tata Kerja Kementerian Kesehatan;
MEMUTUSKAN:
Menetapkan : PERATURAN MENTERI KESEHATAN TENTANG PENYELENGGARAAN PERIZINAN BERUSAHA.
BAB I
KETENTUAN UMUM
Pasal 1
Dalam Peraturan Menteri ini yang dimaksud dengan:
1. Perizinan Berusaha adalah legalitas yang diberikan kepada Pelaku Usaha.
Pasal 30
Pada saat Peraturan Menteri ini mulai berlaku, Peraturan Menteri Kesehatan Nomor 26 Tahun 2018 tentang Pelayanan Perizinan Berusaha, dicabut dan dinyatakan tidak berlaku.
Pasal 31
Peraturan Menteri ini mulai berlaku pada tanggal diundangkan.
Agar setiap orang mengetahuinya, memerintahkan pengundangan Peraturan Menteri ini.
Ditetapkan di Jakarta
pada tanggal 2 Juni 2021
MENTERI KESEHATAN REPUBLIK INDONESIA,
ttd.
Diundangkan di Jakarta
pada tanggal 4 Juni 2021"""

AMENDING_REGULATION = """PERATURAN MENTERI KEUANGAN REPUBLIK INDONESIA
NOMOR 112/PMK.03/2022
TENTANG
PERUBAHAN ATAS PERATURAN MENTERI KEUANGAN NOMOR 18/PMK.03/2021 TENTANG PELAKSANAAN UNDANG-UNDANG NOMOR 11 TAHUN 2020
DENGAN RAHMAT TUHAN YANG MAHA ESA
MENTERI KEUANGAN REPUBLIK INDONESIA,
Menimbang : bahwa perlu mengubah Peraturan Menteri Keuangan;
Mengingat : 1. Pasal 17 ayat (3) Undang-Undang Dasar Negara Republik Indonesia Tahun 1945;
2. Undang-Undang Nomor 39 Tahun 2008 tentang Kementerian Negara;
MEMUTUSKAN:
Menetapkan : PERATURAN MENTERI KEUANGAN TENTANG PERUBAHAN ATAS PERATURAN MENTERI KEUANGAN NOMOR 18/PMK.03/2021.
Pasal I
Beberapa ketentuan dalam Peraturan Menteri Keuangan Nomor 18/PMK.03/2021 tentang Pelaksanaan (Berita Negara Republik Indonesia Tahun 2021 Nomor 226), diubah sebagai berikut:
1. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:
Pasal 5
Peraturan Menteri Keuangan Nomor 9/PMK.03/2018 dicabut dan dinyatakan tidak berlaku.
2. Di antara Pasal 7 dan Pasal 8 disisipkan 1 (satu) pasal, yakni Pasal 7A sebagai berikut:
Pasal 7A
Wajib Pajak melaporkan penghasilannya.
Pasal II
Peraturan Menteri ini mulai berlaku pada tanggal 1 Oktober 2022.
Agar setiap orang mengetahuinya, memerintahkan pengundangan Peraturan Menteri ini.
Ditetapkan di Jakarta
pada tanggal 28 September 2022
Diundangkan di Jakarta
pada tanggal 29 September 2022"""

OMNIBUS_LAW = """UNDANG-UNDANG REPUBLIK INDONESIA
NOMOR 11 TAHUN 2020
TENTANG
CIPTA KERJA
DENGAN RAHMAT TUHAN YANG MAHA ESA
PRESIDEN REPUBLIK INDONESIA,
Menimbang : a. bahwa untuk mewujudkan masyarakat yang sejahtera;
Mengingat : Pasal 5 ayat (1), Pasal 20, dan Pasal 33 Undang-Undang Dasar Negara Republik Indonesia Tahun 1945;
Dengan Persetujuan Bersama
DEWAN PERWAKILAN RAKYAT REPUBLIK INDONESIA
dan
PRESIDEN REPUBLIK INDONESIA
MEMUTUSKAN:
Menetapkan : UNDANG-UNDANG TENTANG CIPTA KERJA.
BAB I
KETENTUAN UMUM
Pasal 1
Dalam Undang-Undang ini yang dimaksud dengan:
Pasal 17
Beberapa ketentuan dalam Undang-Undang Nomor 26 Tahun 2007 tentang Penataan Ruang (Lembaran Negara Republik Indonesia Tahun 2007 Nomor 68) diubah:
1. Ketentuan Pasal 1 diubah sehingga berbunyi sebagai berikut:
Pasal 18
Beberapa ketentuan dalam Undang-Undang Nomor 27 Tahun 2007 tentang Pengelolaan Wilayah Pesisir sebagaimana telah diubah dengan Undang-Undang Nomor 1 Tahun 2014 diubah:
Pasal 185
Undang-Undang ini mulai berlaku pada tanggal diundangkan.
Disahkan di Jakarta
pada tanggal 2 November 2020
PRESIDEN REPUBLIK INDONESIA,
Diundangkan di Jakarta
pada tanggal 2 November 2020"""

CIRCULAR_LETTER = """SURAT EDARAN DIREKTUR JENDERAL PAJAK
NOMOR SE-05/PJ/2022.
TENTANG
PETUNJUK PELAKSANAAN PEMBERIAN INSENTIF PAJAK
Yth. 1. Para Pejabat Eselon II;
1. Latar Belakang
Dalam rangka pemulihan ekonomi nasional perlu diberikan insentif.
2. Maksud dan Tujuan
Surat Edaran ini dimaksudkan sebagai pedoman.
3. Dengan berlakunya Surat Edaran ini, Surat Edaran Direktur Jenderal Pajak Nomor SE-12/PJ/2020 tentang Insentif dicabut dan dinyatakan tidak berlaku.
Demikian Surat Edaran ini disampaikan untuk dilaksanakan.
Ditetapkan di Jakarta
pada tanggal 10 Februari 2022
DIREKTUR JENDERAL,"""

DECISION = """KEPUTUSAN MENTERI KEUANGAN REPUBLIK INDONESIA
NOMOR 5/KMK.01/2020
TENTANG
PENETAPAN TARIF LAYANAN
DENGAN RAHMAT TUHAN YANG MAHA ESA
MENTERI KEUANGAN REPUBLIK INDONESIA,
Menimbang : bahwa perlu menetapkan tarif layanan;
Mengingat : 1. Undang-Undang Nomor 17 Tahun 2003 tentang Keuangan Negara;
2. Peraturan Pemerintah Nomor 23 Tahun 2005 tentang Pengelolaan Keuangan Badan Layanan Umum sebagaimana telah diubah dengan Peraturan Pemerintah Nomor 74 Tahun 2012;
MEMUTUSKAN:
Menetapkan : KEPUTUSAN MENTERI KEUANGAN TENTANG PENETAPAN TARIF LAYANAN.
KESATU : Menetapkan tarif layanan sebagaimana tercantum dalam Lampiran.
KEDUA : Pada saat Keputusan Menteri ini mulai berlaku, Keputusan Menteri Keuangan Nomor 7/KMK.01/2015 dicabut dan dinyatakan tidak berlaku.
KETIGA : Keputusan Menteri ini mulai berlaku pada tanggal ditetapkan.
Ditetapkan di Jakarta
pada tanggal 6 Januari 2020"""


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param(
            MINISTERIAL_REGULATION,
            VIVarizareruVevezaMetadata(
                title="PERATURAN MENTERI KESEHATAN REPUBLIK INDONESIA NOMOR 5 TAHUN 2021 TENTANG "
                "PENYELENGGARAAN PERIZINAN BERUSAHA",
                regulation_number="5/2021",
                year=2021,
                legislation_type=LegislationType.PERMEN,
                legislation_sub_type="KESEHATAN",
                about="PENYELENGGARAAN PERIZINAN BERUSAHA",
                date=D(2021, 6, 2),
                enacted_on=D(2021, 6, 4),
                effective_date=D(2021, 6, 4),
                revokes_regulations=["Permen KESEHATAN 26/2018"],
                legal_bases=["UU 36/2009", "PP 5/2021", "Permen KESEHATAN 25/2020"],
                regulation_id="Permen KESEHATAN 5/2021",
                version_tag="2021-06-04",
            ),
            id="ministerial-regulation",
        ),
        pytest.param(
            AMENDING_REGULATION,
            VIVarizareruVevezaMetadata(
                title="PERATURAN MENTERI KEUANGAN REPUBLIK INDONESIA NOMOR 112/PMK.03/2022 TENTANG PERUBAHAN "
                "ATAS PERATURAN MENTERI KEUANGAN NOMOR 18/PMK.03/2021 TENTANG PELAKSANAAN UNDANG-UNDANG "
                "NOMOR 11 TAHUN 2020",
                regulation_number="112/PMK.03/2022",
                year=2022,
                is_amendment=True,
                legislation_type=LegislationType.PERMEN,
                legislation_sub_type="KEUANGAN",
                about="PERUBAHAN ATAS PERATURAN MENTERI KEUANGAN NOMOR 18/PMK.03/2021 TENTANG PELAKSANAAN "
                "UNDANG-UNDANG NOMOR 11 TAHUN 2020",
                date=D(2022, 9, 28),
                enacted_on=D(2022, 9, 29),
                effective_date=D(2022, 10, 1),
                amends_regulations=["Permen KEUANGAN 18/PMK.03/2021"],
                legal_bases=["UUD 1945", "UU 39/2008"],
                regulation_id="Permen KEUANGAN 112/PMK.03/2022",
                version_tag="2022-10-01",
            ),
            id="amending-regulation-quoted-revocation-ignored",
        ),
        pytest.param(
            OMNIBUS_LAW,
            VIVarizareruVevezaMetadata(
                title="UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 11 TAHUN 2020 TENTANG CIPTA KERJA",
                regulation_number="11/2020",
                year=2020,
                legislation_type=LegislationType.UU,
                about="CIPTA KERJA",
                date=D(2020, 11, 2),
                enacted_on=D(2020, 11, 2),
                effective_date=D(2020, 11, 2),
                amends_regulations=["UU 26/2007", "UU 27/2007"],
                legal_bases=["UUD 1945"],
                regulation_id="UU 11/2020",
                version_tag="2020-11-02",
            ),
            id="omnibus-law",
        ),
        pytest.param(
            CIRCULAR_LETTER,
            VIVarizareruVevezaMetadata(
                title="SURAT EDARAN DIREKTUR JENDERAL PAJAK NOMOR SE-05/PJ/2022. TENTANG PETUNJUK PELAKSANAAN "
                "PEMBERIAN INSENTIF PAJAK",
                regulation_number="SE-05/PJ/2022",
                year=2022,
                legislation_type=LegislationType.SE,
                legislation_sub_type="DIREKTUR JENDERAL PAJAK",
                about="PETUNJUK PELAKSANAAN PEMBERIAN INSENTIF PAJAK",
                date=D(2022, 2, 10),
                revokes_regulations=["SE SE-12/PJ/2020"],
                regulation_id="SE SE-05/PJ/2022",
                version_tag="2022-02-10",
            ),
            id="circular-letter-number-before-a-full-stop",
        ),
        pytest.param(
            DECISION,
            VIVarizareruVevezaMetadata(
                title="KEPUTUSAN MENTERI KEUANGAN REPUBLIK INDONESIA NOMOR 5/KMK.01/2020 TENTANG PENETAPAN TARIF "
                "LAYANAN",
                regulation_number="5/KMK.01/2020",
                year=2020,
                legislation_type=LegislationType.KEP,
                legislation_sub_type="MENTERI KEUANGAN",
                about="PENETAPAN TARIF LAYANAN",
                date=D(2020, 1, 6),
                effective_date=D(2020, 1, 6),
                revokes_regulations=["Kep 7/KMK.01/2015"],
                legal_bases=["UU 17/2003", "PP 23/2005"],
                regulation_id="Kep 5/KMK.01/2020",
                version_tag="2020-01-06",
            ),
            id="decision",
        ),
    ],
)
def test_synthetic_documents(text: str, expected: VIVarizareruVevezaMetadata) -> None:
    assert extract_regulation_metadata(text, "/data/source.pdf") == expected


def test_an_amendment_never_amends_itself() -> None:
    text = (
        "PERATURAN MENTERI KEUANGAN NOMOR 112/PMK.03/2022\nSALINAN\n"
        + AMENDING_REGULATION.replace("Beberapa ketentuan dalam", "Ketentuan Pasal 5 dalam")
    )
    record = extract_regulation_metadata(text, "x.pdf")
    assert record.regulation_id == "Permen KEUANGAN 112/PMK.03/2022"
    assert record.amends_regulations == ["Permen KEUANGAN 18/PMK.03/2021"]


def test_the_amended_regulation_from_the_subject_keeps_its_own_type() -> None:
    text = (
        "PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 5 TAHUN 2008\nTENTANG\n"
        "PERUBAHAN KEEMPAT ATAS UNDANG-UNDANG NOMOR 6 TAHUN 1983 TENTANG KETENTUAN UMUM DAN TATA CARA PERPAJAKAN\n"
        "DENGAN RAHMAT TUHAN YANG MAHA ESA\nPasal I\nKetentuan Pasal 37A diubah sehingga berbunyi sebagai berikut:"
    )
    record = extract_regulation_metadata(text, "x.pdf")
    assert (record.regulation_id, record.is_amendment) == ("Perppu 5/2008", True)
    assert record.amends_regulations == ["UU 6/1983"]


@pytest.mark.parametrize(
    ("text", "title"),
    [("", "PP_36_2021"), ("\x00\ufffd" * 50, "PP_36_2021"), ("Pasal\nPasal I\n" * 3000, "PP_36_2021")],
    ids=["empty", "control-characters", "long-repetitive"],
)
def test_unreadable_text_gives_the_defaults(text: str, title: str) -> None:
    record = extract_regulation_metadata(text, "/data/PP_36_2021.pdf")
    assert record == VIVarizareruVevezaMetadata(title=title)


@pytest.mark.parametrize(
    ("sample", "legislation_type", "number", "year", "regulation_id", "revokes"),
    [
        ("uu-8-2019", LegislationType.UU, "8/2019", 2019, "UU 8/2019", ["UU 13/2008"]),
        ("pp-1-2021", LegislationType.PP, "1/2021", 2021, "PP 1/2021", []),
        ("perpres-161-2024", LegislationType.PERPRES, "161/2024", 2024, "Perpres 161/2024", []),
        ("uu-10-2020", LegislationType.UU, "10/2020", 2020, "UU 10/2020", ["UU 13/1985"]),
    ],
)
def test_sample_regulations(
    sample_regulation_texts: dict[str, str],
    sample: str,
    legislation_type: LegislationType,
    number: str,
    year: int,
    regulation_id: str,
    revokes: list[str],
) -> None:
    record = extract_regulation_metadata(sample_regulation_texts[sample], f"/data/{sample}.pdf")
    assert (record.legislation_type, record.regulation_number, record.year, record.regulation_id) == (
        legislation_type,
        number,
        year,
        regulation_id,
    )
    assert record.revokes_regulations == revokes
    assert record.is_amendment is False and record.amends_regulations == []
