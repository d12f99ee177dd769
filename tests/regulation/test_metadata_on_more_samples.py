"""Document metadata of real regulations whose text blocks join headings, clauses and dates to the text before them."""

from __future__ import annotations

import datetime

import pytest

from kavo_ferrant.parser.id_regulation import extract_regulation_metadata

D = datetime.date
_BASES = ["UUD 1945", "UU 10/1997"]

# number, (signing, promulgation, effective date), revoked, legal bases
MORE_SAMPLES = {
    "pp-2-2014": ("2/2014", (D(2014, 1, 16),) * 3, ["PP 43/2006"], _BASES),
    "pp-26-2002": ("26/2002", (D(2002, 5, 13),) * 3, ["PP 13/1975"], [*_BASES, "PP 63/2000", "PP 64/2000"]),
    "pp-27-2002": ("27/2002", (D(2002, 5, 13),) * 3, [], [*_BASES, "UU 23/1997", "PP 63/2000", "PP 64/2000"]),
    "pp-29-2008": ("29/2008", (D(2008, 4, 11),) * 3, ["PP 64/2000"], _BASES),
    "pp-33-2007": ("33/2007", (D(2007, 6, 8),) * 3, ["PP 63/2000"], _BASES),
    "pp-43-2006": ("43/2006", (D(2006, 12, 15),) * 3, [], _BASES),
    # "mulai berlaku setelah 90 (sembilan puluh) hari": a delay is not computed.
    "pp-56-2014": ("56/2014", (D(2014, 7, 7), D(2014, 7, 8), None), ["PP 27/2009"], ["UUD 1945", "UU 20/1997", "PP 22/1997"]),
    # The file name's year is not the regulation's: the heading reads "NOMOR 61 TAHUN 2013".
    "pp-61-2012": ("61/2013", (D(2013, 9, 12),) * 3, ["PP 27/2002"], _BASES),
}  # fmt: skip


@pytest.mark.parametrize("sample", sorted(MORE_SAMPLES))
def test_more_sample_records(loaded_more_regulation_texts: dict[str, str], sample: str) -> None:
    record = extract_regulation_metadata(loaded_more_regulation_texts[sample], f"/data/{sample}.pdf")
    read = (
        record.regulation_number,
        (record.date, record.enacted_on, record.effective_date),
        record.revokes_regulations,
        record.legal_bases,
    )
    assert read == MORE_SAMPLES[sample]
    assert record.amends_regulations == []
