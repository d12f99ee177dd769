"""Laws whose articles are numbered in Roman ("PASAL I", "Pasal I.", "Pasal II.", "Pasal Tunggal"): each article
opens a body chunk, the route sees the structure, and the elucidation explains the articles by their numerals."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter
from tests.regulation_pdfs import blocks_pdf

LAWS = Path(__file__).parents[2] / "fixtures" / "regulations-roman"
METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}

HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 15 TAHUN 1954", "TENTANG",
    "PENETAPAN UNDANG-UNDANG DARURAT SEBAGAI UNDANG-UNDANG", "Dengan persetujuan Dewan Perwakilan Rakyat;",
    "Memutuskan :", "Menetapkan : UNDANG-UNDANG TENTANG PENETAPAN UNDANG-UNDANG DARURAT.",
]  # fmt: skip
TAIL = [
    "Agar supaya setiap orang dapat mengetahuinya, memerintahkan pengundangan Undang-undang ini dengan "
    "penempatan dalam Lembaran Negara.",
    "Disahkan di Jakarta pada tanggal 10 Mei 1954.", "WAKIL PRESIDEN REPUBLIK INDONESIA,", "ttd", "MOHAMMAD HATTA",
]  # fmt: skip
FIRST = "(1) Peraturan-peraturan yang termaktub dalam Undang-undang Darurat ditetapkan sebagai Undang-undang."
LAST = "Undang-undang ini mulai berlaku pada hari diundangkan."


def chunk_law(texts: list[str]) -> tuple[list[dict[str, Any]], list[dict[str, Any]]]:
    parsed = VIVarizareruVeveza().parse([{"text": text, "metadata": dict(METADATA)} for text in texts])
    return parsed, IDRegulationChunker().chunk(parsed)


def outline(chunks: list[dict[str, Any]]) -> list[tuple[str, str | None]]:
    return [(chunk["metadata"]["section_type"], chunk["metadata"]["article"]) for chunk in chunks]


def chunks_of(path: Path) -> list[dict[str, Any]]:
    return IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(str(path))))


@pytest.mark.parametrize(
    ("name", "expected", "route"),
    [
        # An amending law: the cloud by the amendment rule.
        pytest.param("uu-9-1952", [("front_matter", None), ("body", "I"), ("body", "II"), ("explanation", None)],
                     ["is_amendment"], id="uu-9-1952"),
        pytest.param("uu-15-1954", [("front_matter", None), ("body", "I"), ("body", "II"), ("explanation", None)],
                     [], id="uu-15-1954"),
        pytest.param("uu-73-1958",
                     [("front_matter", None), *(("body", n) for n in ("I", "II", "III", "IV")), ("explanation", None),
                      *(("explanation", n) for n in ("I", "II", "III"))],
                     [], id="uu-73-1958"),
    ],
)  # fmt: skip
def test_a_shared_law_numbered_in_roman_gets_a_body_chunk_per_article(
    name: str, expected: list[tuple[str, str | None]], route: list[str]
) -> None:
    path = LAWS / f"{name}.pdf"
    chunks = chunks_of(path)
    assert outline(chunks) == expected
    body = [chunk["text"] for chunk in chunks if chunk["metadata"]["section_type"] == "body"]
    assert all(text.upper().startswith(f"PASAL {number}") for text, number in zip(body, ("I", "II", "III", "IV")))
    # The closing formula and the signatures stand in no chunk: they are the enactment tail.
    assert not any("mengetahuinya" in text or "Disahkan" in text for text in body)
    assert IDRegulationLoaderRouter().route(str(path))["route_decision"]["reasons"] == route


def test_the_law_an_article_enacts_stays_its_text() -> None:
    (first,) = [chunk["text"] for chunk in chunks_of(LAWS / "uu-15-1954.pdf") if chunk["metadata"]["article"] == "I"]
    assert "Pasal Tunggal\n\nTahun 1951 yang tersebut" in first


def test_the_articles_a_roman_article_quotes_stay_its_text() -> None:
    (third,) = [c for c in chunks_of(LAWS / "uu-73-1958.pdf") if c["metadata"]["article"] == "III"
                and c["metadata"]["section_type"] == "body"]  # fmt: skip
    assert all(f"Pasal {n}." in third["text"] for n in ("52a", "142a", "154a"))


SPELLINGS = [
    pytest.param("PASAL I", "PASAL II", id="upper-case"),
    pytest.param("Pasal I.", "Pasal II.", id="full-stop"),
    pytest.param("Pasal I", "Pasal II", id="plain"),
]
LAYOUTS = {
    "own-lines": lambda first, second: [first, FIRST, second, LAST],
    "heading-in-its-block": lambda first, second: [f"{first} {FIRST}", f"{second} {LAST}"],
    "one-block": lambda first, second: [f"Isi menetapkan. {first} {FIRST} {second} {LAST}"],
    "split-by-a-line-break": lambda first, second: [f"{first}\n{FIRST}\n{second}\n{LAST}"],
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize(("first", "second"), SPELLINGS)
def test_each_roman_article_opens_a_body_chunk(first: str, second: str, layout: str) -> None:
    _, chunks = chunk_law(HEAD + LAYOUTS[layout](first, second) + TAIL)
    assert outline(chunks) == [("front_matter", None), ("body", "I"), ("body", "II")]
    assert [chunk["text"] for chunk in chunks[1:]] == [f"{first}\n\n{FIRST}", f"{second}\n\n{LAST}"]


@pytest.mark.parametrize("layout", ["own-lines", "in-its-block"])
def test_a_single_article_opens_a_body_chunk(layout: str) -> None:
    text = "Tahun 1951 yang tersebut dalam pasal 3 ayat 2 Ordonansi diubah menjadi tahun 1952."
    body = ["Pasal Tunggal", text] if layout == "own-lines" else [f"Pasal Tunggal {text}"]
    _, chunks = chunk_law(HEAD + body + TAIL)
    assert outline(chunks) == [("front_matter", None), ("body", "Tunggal")]
    assert chunks[1]["text"] == f"Pasal Tunggal\n\n{text}"


ITEMS_1994 = [
    "Pasal I Mengubah beberapa ketentuan dalam Undang-undang Nomor 12 Tahun 1985 tentang Pajak Bumi dan "
    "Bangunan sebagai berikut:",
    "1. Ketentuan Pasal 3 ayat (3) diubah sehingga berbunyi sebagai berikut:",
    # A numbered clause of the amended text, and a number out of the items' sequence, stay the item's text.
    '"(3) Batas nilai jual ditetapkan: 1. Ketentuan lain diatur dengan Peraturan Pemerintah."',
    "2. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:", '"Pasal 5', 'Tarif pajak sebesar 0,5%."',
]  # fmt: skip
# The items on their own lines, in the block of their article's heading (as a loader that joins a block's
# lines gives them), or that block's lines kept.
ITEM_LAYOUTS = {
    "own-lines": ITEMS_1994,
    "one-block": [" ".join(ITEMS_1994)],
    "block-with-line-breaks": ["\n".join(ITEMS_1994)],
    "heading-alone-items-joined": ["Pasal I", " ".join(ITEMS_1994).removeprefix("Pasal I ")],
}


@pytest.mark.parametrize("layout", ITEM_LAYOUTS)
def test_an_amending_article_numbered_in_roman_holds_its_items(layout: str) -> None:
    _, chunks = chunk_law([
        "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 12 TAHUN 1994", "TENTANG",
        "PERUBAHAN ATAS UNDANG-UNDANG NOMOR 12 TAHUN 1985 TENTANG PAJAK BUMI DAN BANGUNAN", "MEMUTUSKAN:",
        "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 12 TAHUN 1985.",
        *ITEM_LAYOUTS[layout], "PASAL II", "Undang-undang ini mulai berlaku pada tanggal 1 Januari 1995.",
    ])  # fmt: skip
    assert [(*pair, chunk["metadata"]["amendment_item_number"]) for pair, chunk in zip(outline(chunks), chunks)] == [
        ("front_matter", None, None), ("body", "I", None), ("body", "I", 1), ("body", "I", 2), ("body", "II", None),
    ]  # fmt: skip
    assert chunks[1]["text"].endswith("sebagai berikut:")
    assert chunks[2]["text"].startswith("1. Ketentuan Pasal 3") and "1. Ketentuan lain" in chunks[2]["text"]
    assert chunks[3]["text"].startswith("2. Ketentuan Pasal 5") and chunks[3]["text"].endswith('0,5%."')


def test_the_route_sees_the_roman_articles_of_a_clean_pdf(tmp_path: Path) -> None:
    path = blocks_pdf(tmp_path / "uu.pdf", HEAD + LAYOUTS["own-lines"]("PASAL I", "PASAL II") + TAIL)
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])
    assert outline(chunks_of(Path(path))) == [("front_matter", None), ("body", "I"), ("body", "II")]


# A scan prints an I of the numeral as "l"; upper-casing "lI" would read fifty-one.
SCANNED_SPELLINGS = [
    pytest.param("Pasal I.", "Pasal Il.", id="trailing-l"),
    pytest.param("PASAL I", "PASAL lI", id="leading-l"),
    pytest.param("Pasal I", "Pasal Il", id="plain"),
]


@pytest.mark.parametrize("layout", ["own-lines", "split-by-a-line-break", "one-block"])
@pytest.mark.parametrize(("first", "second"), SCANNED_SPELLINGS)
def test_a_scanned_roman_numeral_opens_the_next_article(first: str, second: str, layout: str) -> None:
    _, chunks = chunk_law(HEAD + LAYOUTS[layout](first, second) + TAIL)
    assert outline(chunks) == [("front_matter", None), ("body", "I"), ("body", "II")]
    assert chunks[2]["text"] == f"{second}\n\n{LAST}"


AMENDING_HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 7 TAHUN 1975", "TENTANG",
    "PERUBAHAN ATAS UNDANG-UNDANG NOMOR 12 TAHUN 1970", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 12 TAHUN 1970.",
    "Pasal I", "Beberapa ketentuan dalam Undang-undang Nomor 12 Tahun 1970 diubah sebagai berikut:",
    "1. Ketentuan Pasal 3 diubah sehingga berbunyi sebagai berikut:", '"Pasal 3', 'Tarif ditetapkan."',
]  # fmt: skip
AMENDING_ELUCIDATION = ["PENJELASAN", "ATAS", "UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 7 TAHUN 1975", "I. UMUM",
                        "Perubahan perlu diadakan.", "II. PASAL DEMI PASAL"]  # fmt: skip


@pytest.mark.parametrize(
    ("second", "explained"),
    [
        pytest.param("Pasal Il.", ["Pasal I", "Angka 1", "Cukup jelas.", "Pasal lI", "Cukup jelas."], id="headings"),
        pytest.param("Pasal lI", ["Pasal I Angka 1", "Cukup jelas.", "Pasal lI Angka 1", "Cukup jelas."],
                     id="item-headings"),
    ],
)  # fmt: skip
def test_an_amending_law_read_by_a_scan_keeps_its_roman_numbers(second: str, explained: list[str]) -> None:
    _, chunks = chunk_law(AMENDING_HEAD + [second, LAST, *TAIL, *AMENDING_ELUCIDATION, *explained])
    articles = {chunk["metadata"]["article"] for chunk in chunks} - {None}
    assert articles == {"I", "II"}
    assert [chunk["metadata"]["article"] for chunk in chunks if chunk["metadata"]["section_type"] == "body"][-1] == "II"


# A scan of a 1975 amending law: a comma for the dot, an L for an I, a numeral's letter in lower case.
SCANNED_RUN = ["Pasal I,", "Pasal LI", "Pasal ILI", "Pasal Iv"]
RUN_TEXTS = ["Undang-undang Nomor 12 Tahun 1970 diubah sebagai berikut: 1. Pasal 3 dihapus.",
             "Ketentuan peralihan diatur dengan Peraturan Pemerintah.", "Peraturan lama tetap berlaku.", LAST]  # fmt: skip
RUN_LAYOUTS = {
    "own-lines": lambda: [line for pair in zip(SCANNED_RUN, RUN_TEXTS) for line in pair],
    "split-by-line-breaks": lambda: ["\n".join(line for pair in zip(SCANNED_RUN, RUN_TEXTS) for line in pair)],
}


@pytest.mark.parametrize("layout", RUN_LAYOUTS)
def test_a_scanned_roman_run_reads_each_numeral_where_it_fits_the_sequence(layout: str) -> None:
    explained = [line for heading in SCANNED_RUN for line in (heading, "Cukup jelas.")]
    _, chunks = chunk_law(AMENDING_HEAD[:6] + RUN_LAYOUTS[layout]() + TAIL + AMENDING_ELUCIDATION + explained)
    body = [(chunk["metadata"]["article"], chunk["text"].split("\n")[0]) for chunk in chunks
            if chunk["metadata"]["section_type"] == "body" and chunk["metadata"]["amendment_item_number"] is None]
    assert body == [("I", "Pasal I,"), ("II", "Pasal LI"), ("III", "Pasal ILI"), ("IV", "Pasal Iv")]
    explanation = [chunk["metadata"]["article"] for chunk in chunks if chunk["metadata"]["section_type"] == "explanation"]
    assert explanation == [None, "I", "II", "III", "IV"]
    assert not [chunk for chunk in chunks if chunk["metadata"]["section_type"] == "annex"]



# An amending law whose body prints "Pasal I" again and again, each with a line of text: the amendment
# readers look for each "Pasal I" body's end once, so the law reads in a time its size gives.
REPEATED_HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 2 TAHUN 2009", "TENTANG",
    "PERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 TAHUN 2000 TENTANG PAJAK", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 TAHUN 2000 TENTANG PAJAK.",
]  # fmt: skip
REPEATED_LINE = "Ordonansi Pajak diubah sebagai berikut."


@pytest.mark.parametrize("repeats", [1_000, 3_000, 10_000])
def test_a_roman_heading_printed_again_and_again_keeps_its_outline(repeats: int) -> None:
    parsed, chunks = chunk_law(REPEATED_HEAD + ["Pasal I", REPEATED_LINE] * repeats)
    assert parsed[len(REPEATED_HEAD)]["metadata"][Key.AMENDS_REGULATIONS] == ["UU 1/2000"]
    # The first heading opens the body with its line; each repeat opens a chunk of its own and its line another.
    repeat = [("body", "I", "Pasal I"), ("body", "I", REPEATED_LINE)]
    assert [(*row, chunk["text"]) for row, chunk in zip(outline(chunks), chunks, strict=True)][1:] == [
        ("body", "I", f"Pasal I\n\n{REPEATED_LINE}"), *repeat * (repeats - 1)
    ]  # fmt: skip
    assert outline(chunks)[0] == ("front_matter", None)
    assert all(chunk["metadata"]["target_article"] is None for chunk in chunks)
