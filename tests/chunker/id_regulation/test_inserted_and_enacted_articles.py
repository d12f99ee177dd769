"""Articles in the shapes older prints and one-block pages give them: an inserted article keeps its letter
wherever the print sets it, a law whose "Pasal I" enacts an emergency law keeps the enacted articles under I,
Roman headings inside a page's one block open their articles, and irregular Roman runs keep every article.
Through the regulation parser and the chunker, as production reads a loaded law."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter
from tests.regulation_pdfs import blocks_pdf

METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
TAIL = [
    "Agar supaya setiap orang dapat mengetahuinya, memerintahkan pengundangan Undang-undang ini dengan "
    "penempatan dalam Lembaran Negara.",
    "Disahkan di Jakarta pada tanggal 10 Mei 1950.", "PRESIDEN REPUBLIK INDONESIA,", "SOEKARNO",
]  # fmt: skip


def chunk_law(texts: list[str]) -> list[dict[str, Any]]:
    parsed = VIVarizareruVeveza().parse([{"text": text, "metadata": dict(METADATA)} for text in texts])
    return IDRegulationChunker().chunk(parsed)


def outline(chunks: list[dict[str, Any]]) -> list[tuple[str, str | None, str | None]]:
    return [(c["metadata"]["section_type"], c["metadata"]["article"], c["metadata"]["target_article"]) for c in chunks]


def body_articles(chunks: list[dict[str, Any]]) -> list[str | None]:
    return [chunk["metadata"]["article"] for chunk in chunks if chunk["metadata"]["section_type"] == "body"]


# --- Inserted articles ---------------------------------------------------------

PERKA_HEAD = ["PERATURAN KEPALA LEMBAGA REPUBLIK INDONESIA", "NOMOR 5 TAHUN 2008", "TENTANG", "KEAMANAN",
              "MEMUTUSKAN:", "Menetapkan : PERATURAN KEPALA LEMBAGA TENTANG KEAMANAN."]  # fmt: skip
BEFORE = ["BAB VI", "PENGAWASAN", "Pasal 147", "Pengawasan dilakukan oleh Kepala.", "Pasal 148",
          "(1) Laporan disampaikan setiap tahun."]  # fmt: skip
AFTER = ["BAB VII", "PENUTUP", "Pasal 149", "Peraturan ini mulai berlaku pada tanggal diundangkan."]
INSERTED = "(1) Spacetech diawasi oleh Kepala. (2) Ketentuan lebih lanjut diatur."


@pytest.mark.parametrize(
    "inserted",
    [
        pytest.param(["BAB VI A SPACETECH Pasal 148 A " + INSERTED], id="in-its-chapter-block"),
        pytest.param(["Pasal 148 A", INSERTED], id="own-lines"),
        pytest.param(["Pasal 148 A\n" + INSERTED], id="split-by-a-line-break"),
        pytest.param(["Pasal 148A", INSERTED], id="glued"),
        pytest.param(["Pasal 148-A", INSERTED], id="hyphen"),
    ],
)  # fmt: skip
def test_an_inserted_article_keeps_its_letter_after_its_base(inserted: list[str]) -> None:
    chunks = chunk_law(PERKA_HEAD + BEFORE + inserted + AFTER)
    assert body_articles(chunks) == ["147", "148", "148A", "149"]
    (article,) = [chunk["text"] for chunk in chunks if chunk["metadata"]["article"] == "148A"]
    assert "Pasal 148" in article and article.endswith("diatur.")


OLD_HEAD = ["UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 17 TAHUN 1956", "TENTANG", "PAJAK PENJUALAN",
            "Dengan persetujuan Dewan Perwakilan Rakyat;", "MEMUTUSKAN:",
            "Menetapkan : UNDANG-UNDANG TENTANG PAJAK PENJUALAN."]  # fmt: skip


def test_an_old_print_hyphenates_its_own_inserted_article() -> None:
    chunks = chunk_law(OLD_HEAD + ["Pasal 7.", "Pajak dipungut tiap tahun.", "Pasal 7-a.", "Pajak dibayar di muka.",
                                   "Pasal 8.", "Undang-undang ini mulai berlaku pada hari diundangkannya."])  # fmt: skip
    assert body_articles(chunks) == ["7", "7a", "8"]


QUOTING = "Sesudah pasal 7 Undang-undang Pajak disisipkan suatu pasal baru yang berbunyi sebagai berikut:"
QUOTED = ["Pasal 7-a.", "Pajak dipungut tiap tahun."]
CLOSING = ["Pasal 2.", "Undang-undang ini mulai berlaku pada hari diundangkannya."]


@pytest.mark.parametrize("title", ["PAJAK PENJUALAN", "PERUBAHAN UNDANG-UNDANG PAJAK"], ids=["plain", "amending"])
@pytest.mark.parametrize(
    "layout",
    [
        pytest.param(["Pasal 1.", QUOTING, *QUOTED], id="own-lines"),
        pytest.param(["Pasal 1.", "\n".join([QUOTING, *QUOTED])], id="split-by-a-line-break"),
        pytest.param([" ".join(["Pasal 1.", QUOTING, *QUOTED])], id="one-block"),
    ],
)  # fmt: skip
def test_a_quoted_inserted_article_stays_the_text_of_the_article_that_quotes_it(title: str, layout: list[str]) -> None:
    head = [title if text == "PAJAK PENJUALAN" else text for text in OLD_HEAD]
    chunks = chunk_law(head + layout + CLOSING)
    assert body_articles(chunks) == ["1", "2"]
    assert "Pasal 7-a." in chunks[1]["text"] and chunks[1]["text"].endswith("tiap tahun.")


# --- A Pasal I that enacts an emergency law -----------------------------------

ENACTING_HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 5 TAHUN 1950", "TENTANG",
    "PENETAPAN UNDANG-UNDANG DARURAT TENTANG PAJAK SEBAGAI UNDANG-UNDANG",
    "Dengan persetujuan Dewan Perwakilan Rakyat;", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PENETAPAN UNDANG-UNDANG DARURAT TENTANG PAJAK SEBAGAI UNDANG-UNDANG.",
]  # fmt: skip
ENACTING = ("Peraturan-peraturan yang termaktub dalam Undang-undang Darurat No. 3 tahun 1950 ditetapkan sebagai "
            "Undang-undang yang berbunyi sebagai berikut:")  # fmt: skip
# More quoted articles than Roman ones, the last closing with the law's own closing words.
ENACTED = [text for n in range(1, 5) for text in (f"Pasal {n}.", f"Ketentuan nomor {n} berlaku bagi semua orang.")]
ENACTED += ["Pasal 5.", "Undang-undang Darurat ini mulai berlaku pada hari diundangkan."]
IN_FORCE = "Undang-undang ini mulai berlaku pada hari diundangkan."
ENACTING_LAYOUTS = {
    "own-lines": ["Pasal I.", ENACTING, *ENACTED, "Pasal II.", IN_FORCE],
    "split-by-a-line-break": ["\n".join(["Pasal I.", ENACTING, *ENACTED, "Pasal II.", IN_FORCE])],
    "one-block": [" ".join(["Pasal I.", ENACTING, *ENACTED, "Pasal II.", IN_FORCE])],
}


@pytest.mark.parametrize("layout", ENACTING_LAYOUTS)
def test_the_articles_a_pasal_i_enacts_stand_under_it(layout: str) -> None:
    chunks = chunk_law(ENACTING_HEAD + ENACTING_LAYOUTS[layout] + TAIL)
    assert outline(chunks) == [
        ("front_matter", None, None), ("body", "I", None), *(("body", "I", str(n)) for n in range(1, 6)),
        ("body", "II", None),
    ]  # fmt: skip
    assert "Pasal I" not in chunks[0]["text"]
    assert " ".join(chunks[1]["text"].split()) == f"Pasal I. {ENACTING}"
    # Pasal II is in no enacted article's chunk: it opens its own.
    assert all("Pasal II" not in chunk["text"] for chunk in chunks[:-1])
    assert chunks[-1]["text"].startswith("Pasal II.") and chunks[-1]["text"].endswith(IN_FORCE)


def test_the_elucidation_of_an_enacting_law_explains_its_roman_articles() -> None:
    elucidation = ["PENJELASAN", "ATAS", "UNDANG-UNDANG NO. 5 TAHUN 1950", "UMUM", "Undang-undang Darurat perlu ditetapkan.",
                   "PASAL DEMI PASAL", "Pasal I.", "Cukup jelas.", "Pasal II.", "Cukup jelas."]  # fmt: skip
    chunks = chunk_law(ENACTING_HEAD + ENACTING_LAYOUTS["own-lines"] + TAIL + elucidation)
    explained = [(c["metadata"]["article"], c["text"]) for c in chunks if c["metadata"]["section_type"] == "explanation"]
    assert explained[1:] == [("I", "Pasal I.\n\nCukup jelas."), ("II", "Pasal II.\n\nCukup jelas.")]


def test_a_clean_pdf_of_an_enacting_law_goes_local_with_its_articles(tmp_path: Path) -> None:
    path = blocks_pdf(tmp_path / "uu.pdf", ENACTING_HEAD + ENACTING_LAYOUTS["own-lines"] + TAIL)
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(path)))
    assert [(article, target) for _, article, target in outline(chunks)] == [
        (None, None), ("I", None), *(("I", str(n)) for n in range(1, 6)), ("II", None),
    ]  # fmt: skip


# --- An amending law printed one block a page ----------------------------------

AMENDING_TITLE = "UNDANG-UNDANG TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 12 TAHUN 1985 TENTANG PAJAK BUMI DAN BANGUNAN"
FIRST_PAGE = (
    "UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 12 TAHUN 1994 TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 12 TAHUN 1985 "
    "TENTANG PAJAK BUMI DAN BANGUNAN DENGAN RAHMAT TUHAN YANG MAHA ESA PRESIDEN REPUBLIK INDONESIA, Menimbang : "
    "bahwa perlu diubah; Mengingat : Pasal 5 ayat (1) Undang-Undang Dasar 1945; Dengan Persetujuan DEWAN "
    "PERWAKILAN RAKYAT REPUBLIK INDONESIA MEMUTUSKAN: Menetapkan : " + AMENDING_TITLE
)
ITEMS = [f'{n}. Ketentuan Pasal {n + 2} diubah sehingga berbunyi sebagai berikut: "Pasal {n + 2} Pajak nomor {n} '
         'ditetapkan."' for n in range(1, 7)]  # fmt: skip
PASAL_I = "Pasal I Mengubah beberapa ketentuan dalam Undang-undang Nomor 12 Tahun 1985 sebagai berikut:"
LAST_PAGE = "Pasal II Undang-undang ini mulai berlaku pada tanggal 1 Januari 1995."


@pytest.mark.parametrize(
    "pages",
    [
        # The title without its full stop before Pasal I; Pasal II after the closing quotation of an item.
        pytest.param([" ".join([FIRST_PAGE, PASAL_I, *ITEMS[:3]]), " ".join([*ITEMS[3:], LAST_PAGE])],
                     id="pasal-ii-after-a-quotation"),
        pytest.param([" ".join([FIRST_PAGE + ".", PASAL_I, *ITEMS[:3]]), " ".join(ITEMS[3:]), LAST_PAGE],
                     id="title-with-its-full-stop"),
        pytest.param(["\n".join([FIRST_PAGE, PASAL_I, *ITEMS, LAST_PAGE])], id="one-block-with-line-breaks"),
    ],
)  # fmt: skip
def test_roman_headings_inside_a_page_block_open_their_articles(pages: list[str]) -> None:
    chunks = chunk_law(pages + ["Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-undang ini."])
    assert [(c["metadata"]["article"], c["metadata"]["amendment_item_number"]) for c in chunks] == [
        (None, None), ("I", None), *(("I", n) for n in range(1, 7)), ("II", None),
    ]  # fmt: skip
    assert chunks[0]["text"].endswith("BANGUNAN") or chunks[0]["text"].endswith("BANGUNAN.")
    assert chunks[1]["text"].startswith("Pasal I\n\nMengubah")
    assert chunks[-1]["text"] == "Pasal II\n\nUndang-undang ini mulai berlaku pada tanggal 1 Januari 1995."


# --- Irregular Roman runs --------------------------------------------------------

ROMAN_HEAD = ["UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 21 TAHUN 1957", "TENTANG", "PERUBAHAN UNDANG-UNDANG PAJAK",
              "MEMUTUSKAN:", "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN UNDANG-UNDANG PAJAK."]  # fmt: skip


@pytest.mark.parametrize(
    ("numerals", "layout"),
    [
        pytest.param(["I", "II", "III", "IV", "V", "VI", "VI"], "own-lines", id="last-printed-twice"),
        # The repeat stood for VII: VIII goes on from it.
        pytest.param(["I", "II", "III", "IV", "V", "VI", "VI", "VIII"], "own-lines", id="repeat-then-the-next"),
        pytest.param(["I", "II", "III", "IV", "V", "VI", "VI", "VII"], "one-block", id="repeat-in-one-block"),
    ],
)  # fmt: skip
def test_a_roman_numeral_printed_twice_keeps_every_article(numerals: list[str], layout: str) -> None:
    articles = [[f"Pasal {numeral}.", f"Isi pasal ke-{n} ditetapkan."] for n, numeral in enumerate(numerals, 1)]
    body = [text for article in articles for text in article]
    chunks = chunk_law(ROMAN_HEAD + (body if layout == "own-lines" else [" ".join(body)]) + TAIL)
    assert body_articles(chunks) == numerals
    texts = [chunk["text"] for chunk in chunks if chunk["metadata"]["section_type"] == "body"]
    assert [" ".join(text.split()) for text in texts] == [" ".join(article) for article in articles]


def test_a_first_article_printed_again_is_the_text_it_enacts() -> None:
    # "Pasal Tunggal" reads as I: after "PASAL I" it is the quoted law's only article, no repeat.
    chunks = chunk_law(ENACTING_HEAD + ["PASAL I", ENACTING, "Pasal Tunggal", "Tarif ditetapkan.", "PASAL II",
                                        IN_FORCE] + TAIL)  # fmt: skip
    assert outline(chunks) == [("front_matter", None, None), ("body", "I", "Tunggal"), ("body", "II", None)]
    assert "Pasal Tunggal" in chunks[1]["text"]


AMENDING_HEAD = ["UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 7 TAHUN 2000", "TENTANG",
                 "PERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 TAHUN 1999", "MEMUTUSKAN:",
                 "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 TAHUN 1999."]  # fmt: skip
DIRECTIVE = "Ketentuan Pasal 5 Undang-undang Nomor 1 Tahun 1999 diubah sehingga berbunyi sebagai berikut:"


@pytest.mark.parametrize(
    "amendment",
    [
        pytest.param(["Pasal I", DIRECTIVE, '"Pasal 5', '(1) Tarif ditetapkan."'], id="own-lines"),
        pytest.param(["Pasal I", f'{DIRECTIVE}\n"Pasal 5\n(1) Tarif ditetapkan."'], id="heading-alone"),
        pytest.param([f'Pasal I {DIRECTIVE} "Pasal 5 (1) Tarif ditetapkan."'], id="one-block"),
    ],
)  # fmt: skip
def test_a_pasal_i_with_one_unnumbered_amendment_is_one_chunk(amendment: list[str]) -> None:
    chunks = chunk_law(AMENDING_HEAD + amendment + ["Pasal II", IN_FORCE] + TAIL)
    assert outline(chunks) == [("front_matter", None, None), ("body", "I", "5"), ("body", "II", None)]
    assert " ".join(chunks[1]["text"].split()) == f'Pasal I {DIRECTIVE} "Pasal 5 (1) Tarif ditetapkan."'


def test_numbered_amendments_keep_a_chunk_each() -> None:
    chunks = chunk_law(AMENDING_HEAD + ["Pasal I", "Beberapa ketentuan diubah sebagai berikut:", "1. " + DIRECTIVE,
                                        '"Pasal 5', 'Tarif ditetapkan."', "2. Pasal 6 dihapus.", "Pasal II", IN_FORCE]
                       + TAIL)  # fmt: skip
    assert [c["metadata"]["amendment_item_number"] for c in chunks if c["metadata"]["article"] == "I"] == [None, 1, 2]


def test_a_roman_run_whose_first_article_is_headed_in_arabic_keeps_its_articles() -> None:
    # UU 7/1951 heads its first article "Pasal 1." and the rest "Pasal II." to "Pasal VI.".
    path = Path(__file__).parents[2] / "fixtures" / "regulations-uu" / "uu-7-1951.pdf"
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(str(path))))
    body = [chunk for chunk in chunks if chunk["metadata"]["section_type"] == "body"]
    assert [chunk["metadata"]["article"] for chunk in body] == ["1", "II", "III", "IV", "V", "VI"]
    assert all(chunk["text"].startswith(f"Pasal {chunk['metadata']['article']}.") for chunk in body)
    assert "Pasal II." not in body[0]["text"]


@pytest.mark.parametrize("first", ["Pasal 1.", "Pasal I."])
def test_a_roman_run_opens_at_its_first_article_however_it_is_headed(first: str) -> None:
    articles = [[heading, f"Isi pasal ke-{n} ditetapkan."] for n, heading in enumerate([first, "Pasal II.", "Pasal III."])]
    chunks = chunk_law(ROMAN_HEAD + [text for article in articles for text in article] + TAIL)
    assert body_articles(chunks) == [first.removeprefix("Pasal ").rstrip("."), "II", "III"]
