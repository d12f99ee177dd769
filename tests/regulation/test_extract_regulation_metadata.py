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

@pytest.mark.parametrize(
    ("document", "expected"),
    [
        pytest.param(
            "ministerial-regulation",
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
            "amending-regulation",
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
            "omnibus-law",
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
            "circular-letter",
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
            "decision",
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
def test_synthetic_documents(
    synthetic_regulation_texts: dict[str, str], document: str, expected: VIVarizareruVevezaMetadata
) -> None:
    assert extract_regulation_metadata(synthetic_regulation_texts[document], "/data/source.pdf") == expected


def test_an_amendment_never_amends_itself(synthetic_regulation_texts: dict[str, str]) -> None:
    text = (
        "PERATURAN MENTERI KEUANGAN NOMOR 112/PMK.03/2022\nSALINAN\n"
        + synthetic_regulation_texts["amending-regulation"].replace("Beberapa ketentuan dalam", "Ketentuan Pasal 5 dalam")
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
