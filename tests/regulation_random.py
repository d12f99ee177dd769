"""Random regulation documents made of the shapes real laws hold: headings, citations, catchwords,
page chrome, tails, elucidations and annexes, for the tests that check an invariant on any input."""

from __future__ import annotations

import random
from typing import Any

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
