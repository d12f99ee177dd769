"""What the article choice and the enactment tail leave to the chunks: the words after a signature mark, a
running header flagged as page furniture, and the page number before the elucidation's heading."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import PAGE_FURNITURE_METADATA_KEY
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key

METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 3 TAHUN 2010", "TENTANG", "PAJAK DAERAH", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PAJAK DAERAH.",
]  # fmt: skip
BODY = ["Pasal 1", "Isi pasal satu.", "Pasal 2", "Undang-Undang ini mulai berlaku pada tanggal diundangkan."]
TAIL = [
    "Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-Undang ini dengan penempatannya dalam "
    "Lembaran Negara Republik Indonesia.",
    "Disahkan di Jakarta", "pada tanggal 2 Mei 2010", "PRESIDEN REPUBLIK INDONESIA,",
]  # fmt: skip


def element(text: str, **metadata: Any) -> dict[str, Any]:
    return {"text": text, "metadata": {**METADATA, **metadata}}


def parse_and_chunk(elements: list[dict[str, Any]]) -> tuple[list[dict[str, Any]], list[dict[str, Any]]]:
    parsed = VIVarizareruVeveza().parse(elements)
    return parsed, IDRegulationChunker().chunk(parsed)


def test_a_paragraph_after_a_signature_mark_in_one_element_reaches_a_chunk() -> None:
    paragraph = " ".join(["tata cara pemungutan pajak daerah dilakukan oleh petugas yang ditunjuk"] * 3)
    assert len(paragraph.split()) == 30
    parsed, chunks = parse_and_chunk([element(t) for t in HEAD + BODY + TAIL + [f"ttd. {paragraph}"]])
    assert any(paragraph in chunk["text"] for chunk in chunks)
    tail = [e["text"] for e in parsed if e["metadata"][Key.STRUCTURE] == "enactment_tail"]
    assert tail == TAIL


def test_a_running_header_flagged_as_furniture_is_no_article_heading() -> None:
    elements = [element(t) for t in HEAD]
    for number in range(1, 31):
        if number % 3 == 1:
            elements.append(element("Pasal 12", **{PAGE_FURNITURE_METADATA_KEY: True}))
        elements += [element(f"Pasal {number}"), element(f"Isi pasal {number}.")]
    parsed, chunks = parse_and_chunk(elements)
    headers = [e["metadata"][Key.ARTICLE_NUMBER] for e in parsed if e["metadata"][Key.STRUCTURE] == "article_header"]
    assert headers == [str(number) for number in range(1, 31)]
    assert [c["text"] for c in chunks if c["metadata"]["article"] == "12"] == ["Pasal 12\n\nIsi pasal 12."]


def test_the_page_number_before_the_elucidation_heading_stays_out_of_its_first_chunk() -> None:
    elucidation = [
        "- 12 -\nPENJELASAN ATAS UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 3 TAHUN 2010", "I. UMUM", "Isi umum.",
        "II. PASAL DEMI PASAL", "Pasal 1", "Cukup jelas.", "Pasal 2", "Cukup jelas.",
    ]  # fmt: skip
    _, chunks = parse_and_chunk([element(t) for t in HEAD + BODY + TAIL + ["ttd.", "SUSILO BAMBANG YUDHOYONO"]
                                 + elucidation])  # fmt: skip
    explained = [chunk for chunk in chunks if chunk["metadata"]["section_type"] == "explanation"]
    assert [c["metadata"]["article"] for c in explained] == [None, "1", "2"]
    assert explained[0]["text"].startswith("PENJELASAN ATAS UNDANG-UNDANG")
    assert not any("- 12 -" in chunk["text"] for chunk in chunks)
