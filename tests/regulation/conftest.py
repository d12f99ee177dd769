from __future__ import annotations

from pathlib import Path

import pymupdf
import pytest

SAMPLE_REGULATIONS = Path(__file__).parent.parent / "fixtures" / "regulations"

# Regulations of each family written for the tests, one element per line.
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


def _joined_element_text(path: Path) -> str:
    """The text blocks of every page in reading order, joined as the regulation parser joins elements."""
    with pymupdf.open(path) as document:
        return "\n".join(
            block[4].strip()
            for page in document
            for block in page.get_text("blocks", sort=True)
            if block[6] == 0
        )


@pytest.fixture(scope="session")
def sample_regulation_texts() -> dict[str, str]:
    return {path.stem: _joined_element_text(path) for path in sorted(SAMPLE_REGULATIONS.glob("*.pdf"))}


@pytest.fixture(scope="session")
def synthetic_regulation_texts() -> dict[str, str]:
    return {
        "ministerial-regulation": MINISTERIAL_REGULATION,
        "amending-regulation": AMENDING_REGULATION,
        "omnibus-law": OMNIBUS_LAW,
        "circular-letter": CIRCULAR_LETTER,
        "decision": DECISION,
    }


def _loaded_texts(folder: Path) -> dict[str, str]:
    """Each PDF of the folder as the regulation parser reads it: PyMuPDFLoader's element texts joined by "\\n"."""
    from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader

    loader = PyMuPDFLoader()
    return {
        path.stem: "\n".join(element["text"] for element in loader.load(str(path)) if element.get("text"))
        for path in sorted(folder.glob("*.pdf"))
    }


@pytest.fixture(scope="session")
def loaded_regulation_texts() -> dict[str, str]:
    return _loaded_texts(SAMPLE_REGULATIONS)


MORE_SAMPLE_REGULATIONS = Path(__file__).parent.parent / "fixtures" / "regulations-more"


@pytest.fixture(scope="session")
def loaded_more_regulation_texts() -> dict[str, str]:
    """Regulations whose text blocks hold a heading with the text before it."""
    return _loaded_texts(MORE_SAMPLE_REGULATIONS)
