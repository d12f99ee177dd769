from __future__ import annotations

import fitz
import pytest
from pdfminer.layout import LTAnno, LTChar, LTComponent, LTContainer, LTTextBoxHorizontal, LTTextLineHorizontal

from kavo_ferrant.loader.pdf.pdf_miner_word_loader import PDFMinerWordLoader
from kavo_ferrant.model.element_metadata import ElementMetadata

PAGE_HEIGHT = 842


def test_words_split_at_drawn_spaces_inserted_gaps_and_line_ends(pdf_kit) -> None:
    def first(page):
        pdf_kit.write(page, 72, 100, "Hello world")
        pdf_kit.write(page, 72, 130, "Hello")
        pdf_kit.write(page, 72 + fitz.get_text_length("Hello ", "helv", 10) + 2, 130, "world")
        pdf_kit.write(page, 72, 160, "an exam-")
        pdf_kit.write(page, 72, 172, "ple")

    def third(page):
        pdf_kit.write(page, 72, 50, "Closing", size=12, bold=True)

    words = PDFMinerWordLoader().load(pdf_kit.save("words.pdf", first, pdf_kit.blank, third))

    assert [(w["text"], w["metadata"]["page_number"]) for w in words] == [
        ("Hello", 1),
        ("world", 1),
        ("Hello", 1),
        ("world", 1),
        ("an", 1),
        ("exam-", 1),
        ("ple", 1),
        ("Closing", 3),
    ]
    hello = words[0]["metadata"]
    assert hello["coordinates"] == [72, 95, 102, 92]
    assert (hello["font_size"], hello["font_family"], hello["sorted_element_format"]) == (
        10,
        "Helvetica",
        [(10, "Helvetica")],
    )
    assert (words[-1]["metadata"]["font_size"], words[-1]["metadata"]["font_family"]) == (12, "Helvetica-Bold")


class _Char(LTChar):
    """A character with a text, a box in page space ([left, right, bottom, top], y down) and a style."""

    def __init__(self, text: str, box: tuple[int, int, int, int] = (10, 15, 100, 90), font: str = "Times-Roman") -> None:
        left, right, bottom, top = box
        LTComponent.__init__(self, (left, PAGE_HEIGHT - bottom, right, PAGE_HEIGHT - top))
        self._text = text
        self.size = 11
        self.fontname = font


def _container(*lines: list[LTChar | str]) -> LTTextBoxHorizontal:
    """A text container; a string in a line stands for a gap that the layout analysis inserted."""
    box = LTTextBoxHorizontal()
    for items in lines:
        line = LTTextLineHorizontal(0)
        for item in items:
            if isinstance(item, str):
                LTContainer.add(line, LTAnno(item))
            else:
                line.add(item)
        LTContainer.add(line, LTAnno("\n"))
        box.add(line)
    return box


def _words(container: LTTextBoxHorizontal):
    metadata = ElementMetadata(source="s.pdf", source_type="pdf", loaded_datetime="2024-01-01 00:00:00")
    return PDFMinerWordLoader()._extract_text_elements(container, 595, PAGE_HEIGHT, 0, metadata)


@pytest.mark.parametrize(
    ("lines", "texts"),
    [
        ([[_Char("fi"), " ", _Char("a"), _Char("b"), " ", _Char("c"), _Char("d")]], ["fi", "ab", "cd"]),
        ([[_Char("a"), _Char(" "), _Char("\u00a0"), _Char("b")]], ["a", "b"]),
        ([[_Char(" "), _Char(" ")], [_Char("x")]], ["x"]),
        ([[_Char("exam-")], [_Char("ple")]], ["exam-", "ple"]),
        ([[_Char(""), " ", _Char("a")]], ["a"]),
    ],
    ids=["ligature-moves-cursor-by-its-length", "drawn-spaces-give-no-empty-word", "line-of-spaces", "hyphen-at-line-end", "empty-char-alone"],
)
def test_word_boundaries(lines, texts: list[str]) -> None:
    assert [w.text for w in _words(_container(*lines))] == texts


def test_word_box_is_the_union_of_rounded_character_boxes_and_styles_restart_per_word() -> None:
    # The empty character adds no text but widens the box and counts its style.
    first = [_Char("a", (10, 15, 100, 90)), _Char("b", (15, 21, 101, 89))]
    first += [_Char(c, (21, 25, 100, 90)) for c in "cd"] + [_Char("", (29, 40, 105, 90))]
    first += [_Char("e", (25, 29, 100, 90), font="Times-Italic")]
    second = [_Char("x", (45, 50, 100, 90), font="Times-Italic")]

    word, next_word = _words(_container([*first, " ", *second]))

    assert (word.text, word.metadata.coordinates) == ("abcde", [10, 40, 105, 89])
    assert word.metadata.font_family == "Times-Roman"
    assert word.metadata.sorted_element_format == [(11, "Times-Roman"), (11, "Times-Italic")]
    assert next_word.metadata.sorted_element_format == [(11, "Times-Italic")]
