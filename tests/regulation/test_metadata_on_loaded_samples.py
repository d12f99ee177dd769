"""Document metadata of the sample regulations as the loader reads them, and excerpts of their layouts."""

from __future__ import annotations

import datetime

import pytest

from kavo_ferrant.parser.id_regulation import (
    LegislationType,
    VIVarizareruVevezaMetadata,
    extract_regulation_metadata,
)

D = datetime.date

LOADED_SAMPLES = {
    "uu-8-2019": VIVarizareruVevezaMetadata(
        title="UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 8 TAHUN 2019 TENTANG PENYELENGGARAAN IBADAH HAJI DAN UMRAH",
        regulation_number="8/2019",
        year=2019,
        legislation_type=LegislationType.UU,
        about="PENYELENGGARAAN IBADAH HAJI DAN UMRAH",
        date=D(2019, 4, 26),
        enacted_on=D(2019, 4, 29),
        # "mulai berlaku pada tanggal\ndiundangkan."
        effective_date=D(2019, 4, 29),
        revokes_regulations=["UU 13/2008"],
        # "... Undang-Undang\nDasar Negara Republik Indonesia Tahun 1945;"
        legal_bases=["UUD 1945"],
        regulation_id="UU 8/2019",
        version_tag="2019-04-29",
    ),
    "pp-1-2021": VIVarizareruVevezaMetadata(
        title="PERATURAN PEMERINTAH REPUBLIK INDONESIA NOMOR 1 TAHUN 2021 TENTANG TATA CARA PEMERIKSAAN "
        "PENERIMAAN NEGARA BUKAN PAJAK",
        regulation_number="1/2021",
        year=2021,
        legislation_type=LegislationType.PP,
        about="TATA CARA PEMERIKSAAN PENERIMAAN NEGARA BUKAN PAJAK",
        date=D(2021, 1, 4),
        enacted_on=D(2021, 1, 5),
        # "mulai berlaku setelah 30 (tiga puluh) hari": no date is named.
        effective_date=None,
        legal_bases=["UUD 1945", "UU 9/2018"],
        regulation_id="PP 1/2021",
        version_tag="2021-01-05",
    ),
    "perpres-161-2024": VIVarizareruVevezaMetadata(
        title="PERATURAN PRESIDEN REPUBLIK INDONESIA NOMOR 161 TAHUN 2024 TENTANG KEMENTERIAN KESEHATAN",
        regulation_number="161/2024",
        year=2024,
        # The margin labels "Menimbang", "Mengingat" come first in reading order.
        legislation_type=LegislationType.PERPRES,
        about="KEMENTERIAN KESEHATAN",
        date=D(2024, 11, 5),
        enacted_on=D(2024, 11, 5),
        # The OCR reading order scrambles the clause ("Peraturan Presiden diundangkan. ini mulai berlaku").
        effective_date=None,
        # Read from the list after the considerations, its margin label standing apart.
        legal_bases=["UUD 1945", "UU 39/2008", "Perpres 140/2024"],
        regulation_id="Perpres 161/2024",
        version_tag="2024-11-05",
    ),
    "uu-10-2020": VIVarizareruVevezaMetadata(
        title="UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 10 TAHUN 2020 TENTANG BEA METERAI",
        regulation_number="10/2020",
        year=2020,
        legislation_type=LegislationType.UU,
        about="BEA METERAI",
        date=D(2020, 10, 26),
        enacted_on=D(2020, 10, 26),
        # "mulai berlaku pada tanggal 1 Januari\n2021."
        effective_date=D(2021, 1, 1),
        revokes_regulations=["UU 13/1985"],
        legal_bases=["UUD 1945"],
        regulation_id="UU 10/2020",
        version_tag="2021-01-01",
    ),
}


@pytest.mark.parametrize("sample", sorted(LOADED_SAMPLES))
def test_loaded_sample_records(loaded_regulation_texts: dict[str, str], sample: str) -> None:
    record = extract_regulation_metadata(loaded_regulation_texts[sample], f"/data/{sample}.pdf")
    assert record == LOADED_SAMPLES[sample]


_LAW_HEADER = "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 8 TAHUN 2019\nTENTANG\nPENYELENGGARAAN IBADAH HAJI\n"
_ENACTMENT = "\nDisahkan di Jakarta\npada tanggal 26 April 2019\nDiundangkan di Jakarta\npada tanggal 29 April 2019"


@pytest.mark.parametrize(
    ("clause", "effective_date"),
    [
        ("Undang-Undang ini mulai berlaku pada tanggal\ndiundangkan.", D(2019, 4, 29)),
        ("Undang-Undang ini mulai berlaku pada tanggal diundangkan.", D(2019, 4, 29)),
        ("Undang-Undang ini mulai  berlaku\npada   tanggal\n\ndiundangkan.", D(2019, 4, 29)),
        ("Undang-Undang ini mulai berlaku pada tanggal 1 Januari\n2021.", D(2021, 1, 1)),
        ("Undang-Undang ini mulai berlaku pada tanggal 1\nJanuari  2021.", D(2021, 1, 1)),
        ("Undang-Undang ini berlaku pada\ntanggal ditetapkan.", D(2019, 4, 26)),
        ("Undang-Undang ini mulai berlaku setelah 30 (tiga puluh) hari sejak tanggal\ndiundangkan.", None),
    ],
    ids=[
        "promulgation-after-a-line-break",
        "promulgation-on-one-line",
        "runs-of-spaces-and-blank-lines",
        "explicit-date-year-on-the-next-line",
        "explicit-date-month-on-the-next-line",
        "establishment-after-a-line-break",
        "a-delay-names-no-date",
    ],
)
def test_effective_date_clause_across_line_breaks(clause: str, effective_date: D | None) -> None:
    record = extract_regulation_metadata(_LAW_HEADER + "Pasal 132\n" + clause + _ENACTMENT, "x.pdf")
    assert record.effective_date == effective_date


@pytest.mark.parametrize(
    "basis",
    [
        "Pasal 20, Pasal 21, dan Pasal 29 ayat (2) Undang-Undang\nDasar Negara Republik Indonesia Tahun 1945;",
        "Pasal 5 ayat (1) Undang-Undang Dasar\nNegara Republik Indonesia Tahun 1945;",
        "Pasal 5 ayat (1) Undang-\nUndang Dasar Negara Republik Indonesia Tahun 1945;",
        "Pasal 5 ayat (1) Undang-Undang Dasar Negara Republik Indonesia Tahun 1945;",
    ],
    ids=["break-after-undang-undang", "break-after-dasar", "break-inside-the-hyphen", "one-line"],
)
def test_constitution_named_across_a_line_break(basis: str) -> None:
    text = _LAW_HEADER + "Mengingat : " + basis + "\nDengan Persetujuan Bersama\nMEMUTUSKAN:\n"
    assert extract_regulation_metadata(text, "x.pdf").legal_bases == ["UUD 1945"]


# The scanned presidential regulations' first page in reading order: margin labels before the title.
_MARGIN_LABELLED_PERPRES = (
    "SALINAN\nMenimbang\nMengingat\nMenetapkan\nPRESIDEN REPUBUK INDONESIA\n"
    "PERATURAN PRESIDEN REPUBLIK INDONESIA\nNOMOR 161 TAHUN 2024\nTENTANG\nKEMENTERIAN KESEHATAN\n"
    "DENGAN RAHMAT TUHAN YANG MAHA ESA\nPRESIDEN REPUBLIK INDONESIA,\n"
    "bahwa untuk melaksanakan ketentuan Pasal 11 Undang-Undang Nomor 39 Tahun 2008 tentang Kementerian Negara;\n"
    "MEMUTUSKAN:\n"
)


@pytest.mark.parametrize(
    ("text", "legislation_type", "regulation_id"),
    [
        (_MARGIN_LABELLED_PERPRES, LegislationType.PERPRES, "Perpres 161/2024"),
        (
            _MARGIN_LABELLED_PERPRES.replace("SALINAN\nMenimbang\nMengingat\nMenetapkan\n", "SALINAN\n"),
            LegislationType.PERPRES,
            "Perpres 161/2024",
        ),
        # Without a title heading the first preamble keyword still cuts the header.
        (
            "SALINAN\nMenimbang : bahwa perlu menetapkan Undang-Undang Nomor 39 Tahun 2008;\n",
            LegislationType.UNKNOWN,
            None,
        ),
    ],
    ids=["margin-labels-first", "no-margin-labels", "no-title-heading"],
)
def test_preamble_labels_before_the_title(
    text: str, legislation_type: LegislationType, regulation_id: str | None
) -> None:
    record = extract_regulation_metadata(text, "x.pdf")
    assert (record.legislation_type, record.regulation_id) == (legislation_type, regulation_id)
