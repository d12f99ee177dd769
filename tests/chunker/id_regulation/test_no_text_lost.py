"""Every character of a regulation's content reaches a chunk: the pre-split keeps every character of
the loaded text, and the chunker every element but page furniture and the enactment tail (a bare
article heading repeated at a page break stands once), on the shared laws and on random documents
made of regulation shapes; the tail holds no more than signatures, gazette lines and an attestation."""

from __future__ import annotations

import random
import re
from collections import Counter
from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key

FIXTURES = Path(__file__).parents[2] / "fixtures"
LAWS = sorted(FIXTURES.glob("regulations*/*.pdf"))
OUTSIDE_CHUNKS = {"unknown", "enactment_tail"}
BARE_HEADING = re.compile(r"(?:Pasal|PASAL)\s*\d+[A-Z]?\s*\.?")
# The closing formula, two signature blocks, the gazette and supplement lines and a copy's attestation.
TAIL_WORDS = 150


def characters(texts: list[str]) -> Counter[str]:
    return Counter(c for text in texts for c in text if not c.isspace())


def pieces(texts: list[str]) -> Counter[str]:
    return Counter(piece for text in texts for raw in text.split("\n\n") if (piece := raw.strip()))


def assert_no_text_lost(loaded: list[dict[str, Any]]) -> None:
    parsed = VIVarizareruVeveza().parse(loaded)
    assert characters([e["text"] or "" for e in parsed]) == characters([e["text"] or "" for e in loaded])
    tail = [e["text"] or "" for e in parsed if e["metadata"][Key.STRUCTURE] == "enactment_tail"]
    assert sum(len(text.split()) for text in tail) <= TAIL_WORDS
    chunks = IDRegulationChunker().chunk(parsed)
    content = pieces([e["text"] or "" for e in parsed if e["metadata"][Key.STRUCTURE] not in OUTSIDE_CHUNKS])
    chunked = pieces([chunk["text"] for chunk in chunks])
    assert not chunked - content
    lost = content - chunked
    if lost:
        joined = " ".join(" ".join(chunk["text"].split()) for chunk in chunks).casefold()
        lost = [p for p in lost if not (BARE_HEADING.fullmatch(p) and " ".join(p.split()).rstrip(" .").casefold() in joined)]
    assert list(lost) == []


@pytest.mark.parametrize("path", LAWS, ids=[f"{path.parent.name}/{path.stem}" for path in LAWS])
def test_every_character_of_a_shared_law_reaches_a_chunk(path: Path) -> None:
    assert_no_text_lost(PyMuPDFLoader().load(str(path)))


FRONT = ["UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 4 TAHUN 1950", "TENTANG", "KERUGIAN", "MEMUTUSKAN:"]
ROMANS = ["I", "II", "III", "IV", "V", "VI"]
ORDINALS = ["Kesatu", "Kedua", "Ketiga", "Keempat"]


def shape(draw: random.Random, article: int) -> str:
    """One piece of a regulation: a heading, a citation, a catchword, page chrome or text."""
    near = max(1, article + draw.choice([-1, 0, 1, 1, 2]))
    return draw.choice([
        f"Pasal {near}", f"Pasal {near}.", f"PASAL {near}", f"Pasal {near} (1) Isi.",
        f"sebagaimana dimaksud dalam\nPasal {near} Kitab Undang-Undang Hukum Pidana dipidana.",
        f"Pasal {near} ayat (2) berlaku.", f"Pasal {near} Undang-undang Nomor 5 Tahun 1974.",
        f"Pasal {near} . . .", f"BAB {draw.choice(ROMANS)}", f"BAB {draw.choice(ROMANS)} KETENTUAN LAIN",
        f"Bagian {draw.choice(ORDINALS)}", "Umum", "KETENTUAN PENUTUP", "Isi pasal ini.", "(1) Isi ayat;",
        "a. huruf;", "dengan penerima pelayanan", "- 4 -", "17-8-1945", "PENJELASAN", "PASAL DEMI PASAL",
        "Cukup jelas.", "LAMPIRAN", "Lampiran V Undang-undang ini.", "Agar setiap orang mengetahuinya,",
        "Ditetapkan di Jakarta\npada tanggal 2 Mei 2020", "PRESIDEN REPUBLIK INDONESIA,\nttd.\nJOKO WIDODO",
        "LEMBARAN NEGARA REPUBLIK INDONESIA TAHUN 2020 NOMOR 5", "MEMORI - PENJELASAN MENGENAI USUL UNDANG-UNDANG",
        "Susunan keanggotaan tim sebagai berikut: 1. Ketua; 2. Sekretaris; 3. Anggota.",
    ])  # fmt: skip


def random_document(seed: int) -> list[dict[str, Any]]:
    draw = random.Random(seed)
    texts: list[str] = []
    article = 1
    for _ in range(draw.randint(3, 40)):
        pieces = []
        for _ in range(draw.randint(1, 4)):
            pieces.append(shape(draw, article))
            article += draw.random() < 0.3
        texts.append(draw.choice([" ", "\n", "  "]).join(pieces))
    return [
        {"text": text, "structure": "paragraph",
         "metadata": {"source": "uu.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}}
        for text in [*FRONT, *texts]
    ]  # fmt: skip


@pytest.mark.parametrize("batch", range(4))
def test_every_character_of_a_random_document_reaches_a_chunk(batch: int) -> None:
    for seed in range(batch * 100, batch * 100 + 100):
        assert_no_text_lost(random_document(seed))
