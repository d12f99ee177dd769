"""Texts of a given length in the shapes that once made the pre-splitters slow, deep or fail."""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.parser.id_regulation.parser_utils import (
    presplit_at_annex_headings,
    presplit_at_article_boundaries,
)


def _repeated(unit: Callable[[int], str], length: int, lead: str = "") -> str:
    pieces = [lead]
    size = len(lead)
    number = 0
    while size < length:
        number += 1
        piece = unit(number)
        pieces.append(piece)
        size += len(piece)
    return "".join(pieces)[:length]


SHAPES: dict[str, tuple[str, Callable[[int], str]]] = {
    # (pre-splitter, text of about that many characters)
    "inline-articles": ("article", lambda n: _repeated(lambda i: f"Isi ayat. Pasal {i + 1} ", n, "Pasal 1 ")),
    # Runs of articles after lost pages: every other number jumps fifty on.
    "articles-after-lost-pages": (
        "article", lambda n: _repeated(lambda i: f"Isi. Pasal {50 * i + 1} Isi. Pasal {50 * i + 2} ", n)
    ),
    "chapters-without-article": ("article", lambda n: _repeated(lambda i: "BAB IV KETENTUAN UMUM. ", n, "Isi. ")),
    "parts-without-article": ("article", lambda n: _repeated(lambda i: "Bagian Kedua Umum; ", n, "Isi. ")),
    "upper-case-parts-after-a-chapter": (
        "article", lambda n: _repeated(lambda i: "BAGIAN KEDUA UMUM ", n, "Pasal 1 Isi. BAB II ASAS ")
    ),
    # A table of contents or an OCR'd block in capitals: part headings with no chapter heading before them.
    "upper-case-parts-without-a-chapter": (
        "article", lambda n: _repeated(lambda i: "BAGIAN KEDUA UMUM ", n, "Pasal 1 Isi. ")
    ),
    # Roman article headings in every spelling, none of them the next by number after the first.
    "roman-headings": (
        "article", lambda n: _repeated(lambda i: "Isi. PASAL II. Isi. Pasal Tunggal Isi.\nPasal III\n", n, "PASAL I\n")
    ),
    # An elucidation whose item headings the loader joined to the "Cukup jelas" before them.
    "joined-item-headings": (
        "article", lambda n: _repeated(lambda i: f"Cukup jelas Angka {i} Pasal {i} ", n, "PENJELASAN\n")
    ),
    # Item headings joined to table rows and to sentences, each the next item; and item numbers after words.
    "item-headings-after-rows": (
        "article", lambda n: _repeated(lambda i: f"TABEL Rp {i}.000,00 Angka {i + 1}\n", n, "PENJELASAN\n")
    ),
    "item-headings-after-sentences": (
        "article", lambda n: _repeated(lambda i: f"Tarif berlaku. Angka {i + 1} Pasal {i + 1} ", n, "PENJELASAN\n")
    ),
    "item-numbers-after-words": (
        "article", lambda n: _repeated(lambda i: f"sebagaimana dimaksud dalam\nAngka {i + 1}\n", n, "PENJELASAN\n")
    ),
    # Chapter headings after a sentence's end with an older law's sentence title, the first the next chapter.
    "sentence-chapter-titles": (
        "article", lambda n: _repeated(lambda i: "Isi undian. BAB II Perbuatan-perbuatan yang dilarang. ", n,
                                       "BAB I\nPasal 1 ")
    ),
    "sentence-chapter-title-without-end": (
        "article", lambda n: _repeated(lambda i: "Perbuatan yang dilarang ", n, "BAB I\nPasal 1 Isi undian. BAB II ")
    ),
    # Roman headings as a scan prints them, an "l" for an I, none the next by number after the third.
    "scanned-roman-headings": (
        "article", lambda n: _repeated(lambda i: f"Isi. Pasal {'lI' if i % 2 else 'Il'}. Isi.\nPASAL IIl\n", n, "Pasal I.\n")
    ),
    # Roman headings with a scan's L for an I, a comma for the dot and a letter in lower case, none the next by
    # number after the fourth.
    "misread-roman-headings": (
        "article", lambda n: _repeated(lambda i: "Isi.\nPasal LI\nIsi. Pasal ILI Isi.\nPasal Iv,\n", n, "Pasal I,\n")
    ),
    # An amending law's items joined in its Roman article's block, every other one out of sequence.
    "amendment-items-in-a-block": (
        "article", lambda n: _repeated(lambda i: f"{i}. Ketentuan Pasal {i} diubah: isi. {i}. Ketentuan lain. ", n,
                                       "Pasal I Mengubah sebagai berikut: ")
    ),
    "parts-out-of-order-before-articles": (
        "article", lambda n: _repeated(lambda i: f"Isi. Bagian Ketiga Umum Pasal {i + 1} ", n, "Pasal 1 ")
    ),
    "first-chapters-before-lower-case": (
        "article", lambda n: _repeated(lambda i: "Isi. BAB I KETENTUAN UMUM. ", n - 12) + " akhir teks."
    ),
    "prose-titles-before-an-article": (
        "article",
        lambda n: _repeated(lambda i: "BAB II ini berlaku untuk semua orang. ", n - 20, "Pasal 1 Isi. ") + " Pasal 2 Isi.",
    ),
    # Every heading a scan's "Pasal 1O": read both as an inserted article and as a number.
    "scanned-capitals-for-digits": (
        "article", lambda n: _repeated(lambda i: f"Isi ayat. Pasal {i + 1}O Isi. Pasal {i + 1}I1 ", n, "Pasal 1 ")
    ),
    # Inserted articles' letters after a blank or a hyphen, and letters that open a word instead.
    "inserted-article-letters": (
        "article", lambda n: _repeated(lambda i: f"Isi. Pasal {i} A Isi. Pasal {i}-a. Isi. Pasal {i} Ayat ", n, "Pasal 1 ")
    ),
    # Roman headings after the closing quotation of an amended article, none the next by number after the
    # first, and a first one after each title word.
    "roman-headings-after-quotations": (
        "article", lambda n: _repeated(lambda i: f'{i}. Pasal {i} diubah: "Pasal {i} isi." Pasal IV Isi. TITEL Pasal I ',
                                       n, "BANGUNAN Pasal I Mengubah: ")
    ),
    # A Roman numeral printed again and again where the next article would open.
    "repeated-roman-headings": (
        "article", lambda n: _repeated(lambda i: "Isi. Pasal VI. Isi.\nPasal VI\n", n, "Pasal I. Isi. Pasal VI. ")
    ),
    "other-digits": ("article", lambda n: _repeated(lambda i: "Isi. BAB I KETENTUAN UMUM Pasal \u0663 ", n)),
    "annex-lines": ("annex", lambda n: _repeated(lambda i: "LAMPIRAN\nFORMULIR ISIAN\n", n)),
    # The article choice: a citation of the next number before each heading, which follows unclosed text.
    "citations-before-unclosed-headings": (
        "article", lambda n: _repeated(lambda i: f"Isi dalam Pasal {i + 1} berlaku Menteri Pasal {i + 1} (1) Isi ", n,
                                       "Pasal 1 ")
    ),
    "elucidation-headings-in-articles": (
        "article", lambda n: _repeated(lambda i: f"Isi PENJELASAN UNDANG-UNDANG INI. Pasal {i + 1} Cukup jelas. ", n,
                                       "Pasal 1 ")
    ),
    # A citation on a line after a citation's lead, its number also a later line's heading.
    "citations-after-a-lead-line": (
        "article", lambda n: _repeated(lambda i: f"Isi dimaksud dalam\nPasal {i + 1} Kitab Hukum\nPasal {i + 1}\n", n,
                                       "Pasal 1\n")
    ),
    # Chapter and part headings that end a text, none of them the next chapter after the first.
    "closing-chapters-with-parts": (
        "article", lambda n: _repeated(lambda i: "Isi. BAB II KETENTUAN LAIN Bagian Kesatu Umum ", n, "Pasal 1 ")
    ),
    # A chapter heading before each part heading after unclosed words, the part never the chapter's first.
    "chapters-before-parts-after-words": (
        "article", lambda n: _repeated(lambda i: "Isi berikut: BAB I KETENTUAN LAIN Bagian Ketiga Umum ", n, "Pasal 1 ")
    ),
    # Inline headings before long capitalised names that never reach "ini".
    "long-names-after-headings": (
        "article", lambda n: _repeated(lambda i: f"Isi. Pasal {i + 1} " + "Peraturan Badan Dewan Otoritas " * 4, n,
                                       "Pasal 1 ")
    ),
    # An upper-case tail of chapter headings after words.
    "chapter-headings-after-words": (
        "article", lambda n: _repeated(lambda i: "BAB I KETENTUAN ", n, "Pasal 1 Isi dengan penerima pelayanan ")
    ),
    # One element a line through the whole parser: an annex of elucidation headings of other regulations, each
    # read for the number it names.
    "elucidation-headings-in-an-annex": (
        "parse", lambda n: _repeated(lambda i: "PENJELASAN ATAS PERATURAN PEMERINTAH NOMOR 9 TAHUN 2000\nIsi.\n", n,
                                     "PERATURAN PEMERINTAH\nNOMOR 67 TAHUN 2000\nPasal 1\nIsi.\nLAMPIRAN\n")
    ),
    # One element a line through the whole parser: a line citing the next article before its heading.
    "citation-lines-before-headings": (
        "parse", lambda n: _repeated(lambda i: f"Pasal {i}\nPasal {i + 1} Undang-undang Nomor 5 tentang izin;\n", n)
    ),
    # One element a line through the whole parser: closing-formula words inside articles.
    "closing-words-in-articles": (
        "parse",
        lambda n: _repeated(
            lambda i: f"Pasal {i}\nAgar setiap orang mengetahuinya, isi.\nditetapkan di dalam wilayah.\n", n
        ),
    ),
    # One element a line through the whole parser: an enactment tail of marks, the place and date, "ttd."
    # and a name, again and again in one line.
    "marks-in-one-tail-line": (
        "parse",
        lambda n: _repeated(lambda i: "pada tanggal 2 Mei 2020 PRESIDEN, ttd. JOKO WIDODO ", n,
                            "Pasal 1\nIsi.\nDitetapkan di Jakarta\n"),
    ),
    # One element a line through the whole parser: article by article parts with no elucidation heading
    # read before them, each a place where the elucidation could open.
    "article-by-article-parts": (
        "parse",
        lambda n: _repeated(lambda i: f"Pasal {i + 1}\nIsi.\nPASAL DEMI PASAL\nPasal {i + 1}\nCukup jelas.\n", n),
    ),
    # One element a line through the whole parser: a Roman article that quotes the articles of the law it
    # enacts, then the law's own closing article.
    "articles-a-roman-article-enacts": (
        "parse",
        lambda n: _repeated(lambda i: f"Pasal {i}.\nIsi {i}.\n", n - 30, "Pasal I.\nDitetapkan sebagai berikut:\n")
        + "\nPasal II.\nIsi berlaku.",
    ),
    # The elucidation's older heading word, a dash and blanks, never followed by the heading.
    "memori-dashes-without-the-heading": ("article", lambda n: _repeated(lambda i: "MEMORI -   \t ", n, "Pasal 1 ")),
    # One element a line through the whole parser: a chapter heading with a dot leader that never ends.
    "chapter-dot-leader-line": ("parse", lambda n: _repeated(lambda i: " .", n - 2, "BAB I") + " x"),
    # One element a line through the whole parser: amendment directives whose verb wraps into the next line.
    "wrapped-directives": (
        "parse",
        lambda n: _repeated(
            lambda i: f"{i}. Ketentuan Pasal\n{i} diubah sehingga berbunyi sebagai berikut:\n",
            n,
            "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 2 TAHUN 2020\nTENTANG\nPERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 "
            "TAHUN 2019\nMEMUTUSKAN:\nPasal I\n",
        ),
    ),
}


def _parse_lines(elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    lines = elements[0]["text"].split("\n")
    return VIVarizareruVeveza().parse([{"text": line, "metadata": {}} for line in lines])


_STEPS: dict[str, Callable[[list[dict[str, Any]]], list[dict[str, Any]]]] = {
    "article": presplit_at_article_boundaries,
    "annex": presplit_at_annex_headings,
    "parse": _parse_lines,
}


def run_shape(kind: str, elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    """The pieces of the pre-splitter of this kind, or the parsed elements of the text's lines."""
    return _STEPS[kind](elements)
