"""An amending law's elucidation: every item it explains is a chunk with its item number, opening with its
heading, also an item that names no article and whose only text is "Cukup jelas"."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

LAW = Path(__file__).parents[2] / "fixtures" / "elucidated-items" / "uu-5-2004.pdf"
METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
BODY = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 5 TAHUN 2004", "TENTANG",
    "PERUBAHAN ATAS UNDANG-UNDANG NOMOR 14 TAHUN 1985 TENTANG MAHKAMAH AGUNG", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 14 TAHUN 1985 TENTANG MAHKAMAH AGUNG.",
    "Pasal I", "Beberapa ketentuan dalam Undang-Undang Nomor 14 Tahun 1985 tentang Mahkamah Agung diubah sebagai berikut:",
    "1. Ketentuan Pasal 1 diubah sehingga berbunyi sebagai berikut:", '"Pasal 1', 'Isi baru."',
    "2. Ketentuan Pasal 4 dihapus.", "3. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:", '"Pasal 5',
    'Isi baru."', "Pasal II", "Undang-Undang ini mulai berlaku pada tanggal diundangkan.",
    "Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-Undang ini.", "Disahkan di Jakarta",
    "pada tanggal 15 Januari 2004",
]  # fmt: skip


def explanation_items(chunks: list[dict[str, Any]]) -> list[tuple[Any, Any, str]]:
    return [
        (chunk["metadata"]["article"], chunk["metadata"]["amendment_item_number"], chunk["text"])
        for chunk in chunks
        if chunk["metadata"]["section_type"] == "explanation" and chunk["metadata"]["article"] is not None
    ]


def test_every_elucidated_item_of_a_shared_law_is_a_chunk_opening_with_its_heading() -> None:
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(str(LAW))))
    items = [(number, text) for article, number, text in explanation_items(chunks) if article == "I"]
    # Item 24 explains three inserted articles, one chunk each.
    assert sorted({number for number, _ in items}) == list(range(1, 26))
    firsts = {}
    for number, text in items:
        firsts.setdefault(number, text)
    assert all(text.startswith(f"Angka {number}\n\n") for number, text in firsts.items() if number > 1)
    assert firsts[16] == "Angka 16\n\nCukup jelas." and firsts[18] == "Angka 18\n\nCukup jelas."


def test_an_item_that_names_no_article_keeps_its_cukup_jelas() -> None:
    elucidation = [
        "PENJELASAN", "ATAS", "UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 5 TAHUN 2004", "I. UMUM", "Isi umum.",
        "II. PASAL DEMI PASAL", "Pasal I", "Angka 1", "Pasal 1", "Cukup jelas.", "Angka 2", "Cukup jelas.",
        "Angka 3", "Pasal 5", "Cukup jelas.", "Pasal II", "Cukup jelas.",
    ]  # fmt: skip
    parsed = VIVarizareruVeveza().parse([{"text": t, "metadata": dict(METADATA)} for t in BODY + elucidation])
    assert explanation_items(IDRegulationChunker().chunk(parsed)) == [
        ("I", 1, "Pasal I\n\nAngka 1\n\nPasal 1\n\nCukup jelas."),
        ("I", 2, "Angka 2\n\nCukup jelas."),
        ("I", 3, "Angka 3\n\nPasal 5\n\nCukup jelas."),
        ("II", None, "Pasal II\n\nCukup jelas."),
    ]


@pytest.mark.parametrize(
    "joined",
    [
        pytest.param(["Angka 2", "Cukup jelas Angka 3", "Pasal 5", "Cukup jelas."], id="heading-ends-the-block"),
        pytest.param(["Angka 2", "Cukup jelas. Angka 3\nPasal 5\nCukup jelas."], id="heading-ends-its-line"),
        pytest.param(["Angka 2", "Cukup jelas Angka 3 Pasal 5", "Cukup jelas."], id="heading-before-its-article"),
    ],
)
def test_an_item_heading_joined_to_the_text_before_it_opens_its_own_chunk(joined: list[str]) -> None:
    elucidation = ["PENJELASAN", "II. PASAL DEMI PASAL", "Pasal I", "Angka 1", "Pasal 1", "Cukup jelas.", *joined]
    parsed = VIVarizareruVeveza().parse([{"text": t, "metadata": dict(METADATA)} for t in BODY + elucidation])
    items = {number: text for _, number, text in explanation_items(IDRegulationChunker().chunk(parsed))}
    assert " ".join(items[2].split()) == "Angka 2 Cukup jelas" + ("." if "jelas." in joined[1] else "")
    assert items[3].startswith("Angka 3")


def _items_after_item_3(texts: list[str]) -> dict[Any, str]:
    """The words of each elucidated item, where `texts` follow item 3's article."""
    elucidation = ["PENJELASAN", "II. PASAL DEMI PASAL", "Pasal I", "Angka 1", "Pasal 1", "Cukup jelas.", "Angka 2",
                   "Cukup jelas.", "Angka 3", "Pasal 7", *texts]  # fmt: skip
    parsed = VIVarizareruVeveza().parse([{"text": t, "metadata": dict(METADATA)} for t in BODY + elucidation])
    items: dict[Any, str] = {}
    for _, number, chunk_text in explanation_items(IDRegulationChunker().chunk(parsed)):
        items[number] = " ".join([items.get(number, ""), *chunk_text.split()]).strip()
    return items


@pytest.mark.parametrize(
    "joined",
    [
        pytest.param(["No. Jenis Tarif\n1. Izin usaha Rp 100.000,00 Angka 4", "Pasal 8", "Cukup jelas."], id="table-row"),
        pytest.param(["TABEL LIHAT FISIK Angka 4", "Pasal 8", "Cukup jelas."], id="table-placeholder"),
        pytest.param(["Ayat ini mengatur tarif. Angka 4\nPasal 8\nCukup jelas."], id="sentence-then-its-line-end"),
        pytest.param(["Ayat ini mengatur tarif. Angka 4 Pasal 8", "Cukup jelas."], id="sentence-then-its-article"),
        pytest.param(["No. Jenis Tarif\n1. Izin usaha per izin\nAngka 4\nPasal 8\nCukup jelas."], id="row-then-a-line"),
    ],
)
def test_an_item_heading_after_a_row_or_a_sentence_opens_its_own_chunk(joined: list[str]) -> None:
    items = _items_after_item_3(joined)
    assert sorted(items) == [1, 2, 3, 4]
    assert "Angka 4" not in items[3]
    assert items[4] == "Angka 4 Pasal 8 Cukup jelas."


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("Tarif sebagaimana dimaksud dalam Angka 4\nPasal 8\nCukup jelas.", id="after-a-word"),
        pytest.param("Tarif sebagaimana dimaksud dalam\nAngka 4\nPasal 8\nCukup jelas.", id="after-a-citing-line"),
        pytest.param("Tarif ini berlaku. Angka 9\nPasal 8\nCukup jelas.", id="not-the-next-item"),
        pytest.param("Tarif ini berlaku. Angka 4 ayat (2)\nCukup jelas.", id="cited-with-its-clause"),
    ],
)
def test_an_item_number_that_goes_on_with_the_text_opens_no_item(text: str) -> None:
    items = _items_after_item_3([text])
    assert sorted(items) == [1, 2, 3]
    assert " ".join(text.split()) in items[3]
