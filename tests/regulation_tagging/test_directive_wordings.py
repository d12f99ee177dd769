"""Amendment directives in the wordings real amending regulations use, tagged through VIVarizareruVeveza.parse."""

from __future__ import annotations

from pathlib import Path

import pymupdf
import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader

from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S
from tests.regulation_tagging import documents
from tests.regulation_tagging.conftest import Key, elements_of

_INSERT = "2. Di antara Pasal 9 dan Pasal 10 disisipkan 1 (satu) pasal, yakni Pasal 9A sehingga berbunyi sebagai berikut:"


@pytest.mark.parametrize(
    "directive",
    [
        "2. Di antara Pasal 9 dan Pasal 10 disisipi 1 (satu) Pasal baru yakni Pasal 9A sehingga berbunyi sebagai berikut:",
        "2. Di antara Pasal 9 dan Pasal 10 DISISIPI 1 (satu) Pasal baru yakni Pasal 9A sebagai berikut:",
        "2. Setelah Pasal 9 ditambah 1 (satu) Pasal baru, yakni Pasal  9A sebagai berikut:",
    ],
    ids=["disisipi", "upper-case", "ditambah"],
)
def test_disisipi_and_ditambah_insert_as_disisipkan_does(directive: str) -> None:
    parsed = VIVarizareruVeveza().parse(elements_of(documents.PURE_AMENDMENT.replace(_INSERT, directive)))
    [item] = [element["metadata"] for element in parsed if element["text"] == directive]
    assert (item[Key.STRUCTURE], item[Key.AMENDMENT_OPERATION], item[Key.AMENDMENT_TARGET]) == (
        S.AMENDMENT_ITEM_DIRECTIVE,
        "insert",
        "9A",
    )


def test_an_added_clause_updates_its_article() -> None:
    directive = "2. Ketentuan Pasal 9 ditambah 1 (satu) ayat baru, yakni ayat (3) sehingga berbunyi sebagai berikut:"
    parsed = VIVarizareruVeveza().parse(elements_of(documents.PURE_AMENDMENT.replace(_INSERT, directive)))
    [item] = [element["metadata"] for element in parsed if element["text"] == directive]
    # A clause, lettered or numbered item changes the article it belongs to.
    assert (item[Key.AMENDMENT_OPERATION], item[Key.AMENDMENT_TARGET]) == ("update", "9")


_ITEM_KEYS = (
    Key.STRUCTURE,
    Key.AMENDMENT_ITEM_NUMBER,
    Key.AMENDMENT_OPERATION,
    Key.AMENDMENT_TARGET,
    Key.AMENDMENT_GROUP_LEVEL,
    Key.AMENDMENT_GROUP_NUMBER,
    Key.CHAPTER_NUMBER,
    Key.PART_NUMBER,
)


def _item_tags(lines: str) -> list[tuple]:
    parsed = VIVarizareruVeveza().parse(elements_of(documents.PURE_AMENDMENT.replace(_INSERT, lines)))
    return [tuple(element["metadata"].get(key) for key in _ITEM_KEYS) for element in parsed]


# Where the replaced item stands among the elements of the document.
_ITEM_INDEX = documents.PURE_AMENDMENT.split("\n").index(_INSERT)


@pytest.mark.parametrize(
    ("first", "second"),
    [
        pytest.param("2. Ketentuan mengenai judul Bagian Kedua pada BAB", "IV diubah, sehingga berbunyi sebagai berikut:",
                     id="chapter-keyword-ends-the-line"),
        pytest.param("2. Ketentuan mengenai judul Bagian Kedua pada", "BAB IV diubah, sehingga berbunyi sebagai berikut:",
                     id="chapter-reference-starts-the-next-line"),
        pytest.param("2. Ketentuan mengenai judul Bagian", "Kedua pada BAB IV diubah, sehingga berbunyi sebagai berikut:",
                     id="part-keyword-ends-the-line"),
        pytest.param("2.  Ketentuan  Pasal", "9A  diubah sehingga berbunyi sebagai berikut:",
                     id="article-keyword-ends-the-line-doubled-spaces"),
        pytest.param("2. Ketentuan Pasal 9A", "diubah sehingga berbunyi sebagai berikut:", id="verb-starts-the-next-line"),
    ],
)  # fmt: skip
def test_a_directive_wrapped_into_the_next_element_reads_as_the_whole_line(first: str, second: str) -> None:
    whole = _item_tags(f"{first} {second}")
    wrapped = _item_tags(f"{first}\n{second}")
    directive = _ITEM_INDEX
    assert wrapped[directive] == wrapped[directive + 1] == whole[directive]
    assert whole[directive][:2] == (S.AMENDMENT_ITEM_DIRECTIVE, 2)
    assert wrapped[:directive] + wrapped[directive + 1 :] == whole
    assert {tags[_ITEM_KEYS.index(Key.CHAPTER_NUMBER)] for tags in wrapped} == {None}


def test_a_directive_without_its_verb_before_the_next_item_stays_apart() -> None:
    tags = _item_tags("2. Ketentuan Pasal 9A\n3. Pasal 10 diubah sehingga berbunyi sebagai berikut:")
    assert tags[_ITEM_INDEX][:2] != (S.AMENDMENT_ITEM_DIRECTIVE, 2)
    assert tags[_ITEM_INDEX + 1][:4] == (S.AMENDMENT_ITEM_DIRECTIVE, 3, "update", "10")


def _chunked_pdf(path: Path, lines: str) -> list[tuple]:
    """The body chunks of the document with one text block a line, fifteen to a page."""
    blocks = documents.PURE_AMENDMENT.replace(_INSERT, lines).split("\n")
    with pymupdf.open() as document:
        for start in range(0, len(blocks), 15):
            page = document.new_page()
            for row, text in enumerate(blocks[start : start + 15]):
                page.insert_textbox(pymupdf.Rect(60, 50 + row * 50, 540, 95 + row * 50), text, fontsize=9)
        document.save(path)
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(str(path))))
    return [
        (chunk["metadata"]["article"], chunk["metadata"]["amendment_item_number"], chunk["text"])
        for chunk in chunks
        if chunk["metadata"]["section_type"] == "body"
    ]


@pytest.mark.parametrize(
    ("first", "second"),
    [
        ("2. Ketentuan mengenai judul Bagian Kedua pada BAB", "IV diubah, sehingga berbunyi sebagai berikut:"),
        ("2. Ketentuan mengenai judul Bagian", "Kedua pada BAB IV diubah, sehingga berbunyi sebagai berikut:"),
        ("2. Ketentuan Pasal", "9A diubah sehingga berbunyi sebagai berikut:"),
    ],
    ids=["chapter", "part", "article"],
)
def test_a_wrapped_directive_in_a_pdf_chunks_as_one_item(tmp_path: Path, first: str, second: str) -> None:
    whole = _chunked_pdf(tmp_path / "whole.pdf", f"{first} {second}")
    wrapped = _chunked_pdf(tmp_path / "wrapped.pdf", f"{first}\n{second}")
    rejoined = [(article, item, text.replace(f"{first}\n\n{second}", f"{first} {second}")) for article, item, text in wrapped]
    assert rejoined == whole
    assert {item for _, item, text in whole if text.startswith(f"{first} {second}")} == {2}
