"""Text printed upward, downward or upside down, and pages turned by /Rotate, read in reading order."""

from __future__ import annotations

import fitz
import pytest

from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFMinerWordLoader, TextInjectPDFPlumberLoader

PHRASE = "Pooled Madhya Pradesh"


def _phrase_page(text_turn: int, page_turn: int):
    def draw(page: fitz.Page) -> None:
        if page_turn:
            page.set_rotation(page_turn)
        page.insert_text((300, 400), PHRASE, fontname="helv", fontsize=10, rotate=text_turn)
        page.insert_text((72, 60), "Upright title", fontname="helv", fontsize=10)

    return draw


@pytest.mark.parametrize(
    ("text_turn", "page_turn"),
    [(0, 0), (90, 0), (270, 0), (180, 0), (0, 90), (90, 90), (0, 270)],
    ids=["upright", "upward", "downward", "upside-down", "page-turned", "turned-back", "page-turned-back"],
)
def test_each_direction_reads_its_words_in_order(pdf_kit, text_turn: int, page_turn: int) -> None:
    path = pdf_kit.save("turned.pdf", _phrase_page(text_turn, page_turn))

    containers = [e["text"] for e in PDFMinerLoader().load(path)]
    words = PDFMinerWordLoader().load(path)

    assert sorted(containers) == sorted([PHRASE, "Upright title"])
    phrase_words = [w for w in words if w["text"] in PHRASE.split()]
    assert [w["text"] for w in phrase_words] == PHRASE.split()
    assert {w["metadata"]["font_size"] for w in words} == {10}


PARAGRAPH = ["First line of the note", "second line follows it", "third line ends it"]


@pytest.mark.parametrize("text_turn", [90, 270], ids=["upward", "downward"])
def test_a_turned_paragraph_reads_its_first_line_first(pdf_kit, text_turn: int) -> None:
    # Upward lines follow each other to the right, downward ones to the left: each direction its own frame.
    def draw(page: fitz.Page) -> None:
        page.insert_text((300, 400), "\n".join(PARAGRAPH), fontname="helv", fontsize=10, rotate=text_turn)

    path = pdf_kit.save("turned-paragraph.pdf", draw)

    assert [e["text"] for e in PDFMinerLoader().load(path)] == [" ".join(PARAGRAPH)]
    assert [w["text"] for w in PDFMinerWordLoader().load(path)] == " ".join(PARAGRAPH).split()


def test_turned_words_keep_their_place_on_the_page(pdf_kit) -> None:
    path = pdf_kit.save("upward.pdf", _phrase_page(90, 0))
    with fitz.open(path) as document:
        drawn = {w[4]: w[:4] for w in document[0].get_text("words")}

    words = {w["text"]: w["metadata"]["coordinates"] for w in PDFMinerWordLoader().load(path)}

    for word in PHRASE.split():
        x0, top, x1, bottom = drawn[word]
        left, right, low, high = words[word]
        # pdfminer's glyph boxes reach a little past MuPDF's.
        assert abs(left - x0) <= 3 and abs(right - x1) <= 3
        assert abs(high - top) <= 3 and abs(low - bottom) <= 3


def _rotated_table(rows: int, columns: int = 9):
    """A landscape table printed upward on a portrait page, ruled, with `rows` rows of `columns` cells."""
    pitch, width = 10, 80

    def draw(page: fitz.Page) -> None:
        x0, y0 = 60, 60
        for row in range(rows + 1):
            page.draw_line((x0 + row * pitch, y0), (x0 + row * pitch, y0 + columns * width))
        for column in range(columns + 1):
            page.draw_line((x0, y0 + column * width), (x0 + rows * pitch, y0 + column * width))
        for row in range(rows):
            for column in range(columns):
                x = x0 + row * pitch + 8
                y = y0 + (columns - column) * width - 4
                page.insert_text((x, y), f"r{row}c{column}v{row * column}", fontname="helv", fontsize=6, rotate=90)

    return draw


def test_a_dense_rotated_table_reads_within_the_default_budget(pdf_kit) -> None:
    # About 3,500 characters: pdfminer's own grouping of them took half a minute, past the 5 s budget.
    rows = 48
    path = pdf_kit.save("rotated-table.pdf", _rotated_table(rows), size=(595, 842))
    expected = {f"r{row}c{column}v{row * column}" for row in range(rows) for column in range(9)}

    words = {w["text"] for w in PDFMinerWordLoader().load(path)}
    containers = {e["text"] for e in PDFMinerLoader().load(path)}
    (table,) = TextInjectPDFPlumberLoader().load(path)

    assert sum(map(len, expected)) > 3300
    assert words == expected and containers == expected
    assert {cell for row in table["metadata"]["raw_table"] for cell in row} == expected
