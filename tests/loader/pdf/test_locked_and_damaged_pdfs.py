"""Locked, damaged and cut-short PDFs fail, or load with a warning, in the library's own words; text that a
dictionary of PyMuPDF leaves out or that pdfminer finds only inside forms is read."""

from __future__ import annotations

import logging
from pathlib import Path

import pymupdf
import pytest
from pdfminer.pdfdocument import PDFPasswordIncorrect
from pdfminer.psexceptions import PSException
from pdfplumber.utils.exceptions import MalformedPDFException

from pdf_shapes import page_object, write_raw_pdf, write_wrong_offsets

from kavo_ferrant.loader.exceptions import EncryptedFileError, UnreadablePDFError
from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFMinerWordLoader, PDFPageLoader, PDFPlumberLoader
from kavo_ferrant.loader.pdf import PyMuPDFLoader, PyMuPDFSpanLoader, TabulaLoader, TextInjectPDFPlumberLoader

PYMUPDF_LOADERS = [PyMuPDFLoader, PyMuPDFSpanLoader, PDFPageLoader]
PDFMINER_LOADERS = [PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TextInjectPDFPlumberLoader]
ALL_LOADERS = [*PYMUPDF_LOADERS, *PDFMINER_LOADERS]


def texts(elements: list[dict]) -> list[str]:
    return [element["text"] for element in elements if element["structure"] not in ("image", "page")]


def write_text_pdf(path: Path, lines: list[str], **save_options: object) -> Path:
    document = pymupdf.open()
    page = document.new_page()
    for number, line in enumerate(lines):
        page.insert_text((72, 72 + 20 * number), line)
    document.save(path, **save_options)
    return path


def write_locked(path: Path, pages_countable: bool) -> Path:
    """A file that opens only with its user password; with its page tree in an object stream, MuPDF cannot
    even count its pages without it."""
    write_text_pdf(
        path,
        ["secret text"],
        encryption=pymupdf.PDF_ENCRYPT_AES_256,
        user_pw="user",
        owner_pw="owner",
        use_objstms=0 if pages_countable else 1,
    )
    with pymupdf.open(path) as document:
        assert document.needs_pass and (document.page_count > 0) == pages_countable
    return path


@pytest.mark.parametrize("loader_class", [*ALL_LOADERS, TabulaLoader])
@pytest.mark.parametrize("pages_countable", [True, False], ids=["pages-countable", "pages-uncountable"])
def test_a_file_that_needs_a_password_is_the_loaders_error(tmp_path, loader_class, pages_countable):
    path = write_locked(tmp_path / "locked.pdf", pages_countable)
    with pytest.raises(EncryptedFileError, match=r"locked\.pdf' is encrypted or password-protected") as caught:
        loader_class().load(str(path))
    assert isinstance(caught.value, ValueError)
    assert caught.value.code == "KAVO-XRN-ENCRYPTED-FILE"
    if loader_class in PDFMINER_LOADERS:  # the cause comes back from the reading worker
        assert isinstance(caught.value.__cause__, PDFPasswordIncorrect)


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader, *PDFMINER_LOADERS[:2]])
def test_a_file_locked_only_against_changes_loads(tmp_path, loader_class):
    path = write_text_pdf(
        tmp_path / "owner.pdf", ["open to read"], encryption=pymupdf.PDF_ENCRYPT_AES_256, owner_pw="owner", permissions=0
    )
    assert " ".join(texts(loader_class().load(str(path)))) == "open to read"


def write_without_root(path: Path) -> Path:
    path.write_bytes(b"%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< /Size 2 >>\n%%EOF\n")
    return path


def write_not_a_pdf(path: Path) -> Path:
    path.write_text("a letter saved under the wrong name\n" * 20)
    return path


@pytest.mark.parametrize("loader_class", ALL_LOADERS)
@pytest.mark.parametrize(
    ("write", "message"),
    [
        pytest.param(write_without_root, r"cannot be read: \w+: ", id="no-root-object"),
        pytest.param(write_not_a_pdf, r"cannot be read: it is not a PDF \(\w+: ", id="not-a-pdf"),
    ],
)
def test_a_file_that_cannot_be_read_is_the_loaders_error_with_the_readers_as_its_cause(
    tmp_path, loader_class, write, message
):
    path = write(tmp_path / "broken.pdf")
    with pytest.raises(UnreadablePDFError, match=rf"'[^']*broken\.pdf' {message}") as caught:
        loader_class().load(str(path))
    # PyMuPDF's own checks raise value errors.
    reader_errors = PSException if loader_class in PDFMINER_LOADERS else (pymupdf.FileDataError, ValueError)
    assert isinstance(caught.value.__cause__, reader_errors)


OTHER_KINDS = [
    pytest.param("<!DOCTYPE html>\n<html><head><title>Report</title></head><body><p>Saved as a page</p></body></html>\n",
                 "HTML5", id="html-page"),
    pytest.param("name,amount\nrent,10\nfood,4\n", None, id="csv"),
    pytest.param("a letter saved under the wrong name\n", None, id="text"),
]


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader, *PDFMINER_LOADERS])
@pytest.mark.parametrize(("content", "read_by_mupdf_as"), OTHER_KINDS)
def test_a_file_of_another_kind_under_a_pdfs_name_is_the_loaders_error_saying_what_it_holds(
    tmp_path, loader_class, content, read_by_mupdf_as
):
    path = tmp_path / "report.pdf"
    path.write_text(content)
    with pytest.raises(UnreadablePDFError) as caught:
        loader_class().load(str(path))
    said = str(caught.value)
    assert said.startswith(f"The file {str(path)!r} cannot be read: it is not a PDF ("), said
    assert "not of the kind its name says" in said
    if read_by_mupdf_as is not None and loader_class not in PDFMINER_LOADERS:
        assert f"it holds what MuPDF reads as {read_by_mupdf_as}" in said


@pytest.mark.parametrize(("content", "read_by_mupdf_as"), OTHER_KINDS[:1])
def test_an_html_page_under_a_pdfs_name_is_drawn_by_the_page_loader_and_not_blamed_on_tabula(tmp_path, content, read_by_mupdf_as):
    path = tmp_path / "report.pdf"
    path.write_text(content)
    assert [element["structure"] for element in PDFPageLoader().load(str(path))] == ["page"]
    with pytest.raises(UnreadablePDFError, match=r"report\.pdf': tabula's reading of it failed") as caught:
        TabulaLoader().load(str(path))
    assert "the fault is tabula's reading" not in str(caught.value)


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
def test_a_missing_file_and_the_callers_ordering_fail_as_they_are(tmp_path, loader_class):
    with pytest.raises(FileNotFoundError):
        loader_class().load(str(tmp_path / "missing.pdf"))

    def refuse(elements: list) -> list:
        raise ValueError("the caller's own ordering failed")

    with pytest.raises(ValueError, match="^the caller's own ordering failed$"):
        loader_class().load(str(write_text_pdf(tmp_path / "good.pdf", ["good"])), sort_elements=refuse)


def write_cut_short(path: Path, pages: int) -> Path:
    """A download cut off after its page objects: every page a picture under its words, the words lost."""
    document = pymupdf.open()
    picture = pymupdf.Pixmap(pymupdf.csRGB, pymupdf.IRect(0, 0, 64, 64), False)
    picture.clear_with(200)
    for number in range(pages):
        page = document.new_page()
        page.insert_image(page.rect, pixmap=picture)
        page.insert_text((72, 72), f"words of page {number + 1}")
    data = document.tobytes()
    path.write_bytes(data[: data.index(b"stream")])
    return path


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
def test_a_repaired_file_whose_pages_hold_no_text_is_reported(tmp_path, caplog, loader_class):
    path = write_cut_short(tmp_path / "download.pdf", 3)
    with caplog.at_level(logging.WARNING):
        elements = loader_class().load(str(path))
    assert texts(elements) == [] and len(elements) == 3
    assert "'" + str(path) + "' is damaged: MuPDF repaired it on opening, and 3 of its 3 page(s) came out without text" in caplog.text


def test_a_repaired_file_whose_pages_hold_their_text_is_not_reported(tmp_path, caplog):
    path = write_wrong_offsets(tmp_path / "offsets.pdf")
    with caplog.at_level(logging.WARNING):
        assert texts(PyMuPDFLoader().load(str(path))) == ["text behind a broken table"]
    assert "is damaged" not in caplog.text


def write_type3_text(path: Path, font_box: str, lines: list[str], pages: int = 1) -> Path:
    """Pages of lines drawn in a Type3 font whose glyphs are filled boxes and whose FontBBox is `font_box`."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    glyph = b"600 0 d0 50 0 500 600 re f"
    content = b"BT /F1 12 Tf " + b" ".join(
        b"1 0 0 1 20 %d Tm (%s) Tj" % (200 - 20 * number, line.encode()) for number, line in enumerate(lines)
    ) + b" ET"
    font = (
        f"<< /Type /Font /Subtype /Type3 /FontBBox {font_box} /FontMatrix [0.001 0 0 0.001 0 0] "
        f"/CharProcs << {' '.join(f'/{letter} 4 0 R' for letter in letters)} >> "
        f"/Encoding << /Type /Encoding /Differences [97 {' '.join('/' + letter for letter in letters)}] >> "
        f"/FirstChar 97 /LastChar 122 /Widths [{' '.join(['600'] * 26)}] /Resources << >> >>"
    ).encode()
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % (10 + 2 * n) for n in range(pages)), pages),
        3: font,
        4: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(glyph), glyph),
        5: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    }
    for number in range(pages):
        objects[10 + 2 * number] = page_object(2, 5)
    return write_raw_pdf(path, objects)


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
@pytest.mark.parametrize("font_box", ["[0 0 0 0]", "[0 0 600 0]", "[0 0 600 600]"], ids=["no-box", "no-height", "box"])
def test_text_in_a_font_that_declares_no_height_is_read_with_its_glyphs_boxes(tmp_path, loader_class, font_box):
    path = write_type3_text(tmp_path / "type3.pdf", font_box, ["hello world", "second line"])
    elements = loader_class(fallback_to_image=False).load(str(path))
    assert "".join(texts(elements)).replace(" ", "") == "helloworldsecondline"
    for element in elements:
        left, right, bottom, top = element["metadata"]["coordinates"]
        # Lines at 200 and 180 points up a 300-point page, 12 points high.
        assert 0 <= left <= right <= 300 and 85 <= top < bottom <= 125


def write_drawn_in_forms(path: Path, depth: int) -> Path:
    """A heading and a footer on the page, and between them a page drawn as a form (within `depth` forms)."""
    inner = pymupdf.open()
    page = inner.new_page(width=300, height=100)
    page.insert_text((10, 30), "first line of the form")
    page.insert_text((10, 60), "second line of the form")
    for _ in range(depth - 1):
        outer = pymupdf.open()
        outer.new_page(width=300, height=100).show_pdf_page(pymupdf.Rect(0, 0, 300, 100), inner, 0)
        inner = outer
    document = pymupdf.open()
    page = document.new_page()
    page.insert_text((72, 72), "heading above the form")
    page.show_pdf_page(pymupdf.Rect(72, 300, 372, 400), inner, 0)
    page.insert_text((72, 700), "footer below the form")
    document.save(path)
    return path


@pytest.mark.parametrize("depth", [1, 2], ids=["one-form", "form-in-a-form"])
def test_text_drawn_inside_forms_takes_its_place_and_box_on_the_page(tmp_path, depth):
    path = write_drawn_in_forms(tmp_path / "forms.pdf", depth)
    expected = ["heading above the form", "first line of the form", "second line of the form", "footer below the form"]
    by_pymupdf = PyMuPDFLoader().load(str(path))
    containers = PDFMinerLoader().load(str(path))
    assert texts(by_pymupdf) == texts(containers) == expected
    for container, block in zip(containers, by_pymupdf):
        assert container["metadata"]["page_number"] == 1
        assert all(abs(a - b) <= 3 for a, b in zip(container["metadata"]["coordinates"], block["metadata"]["coordinates"]))
    words = PDFMinerWordLoader().load(str(path))
    assert texts(words) == " ".join(expected).split()
    assert [word["metadata"]["coordinates"][3] for word in words[4:9]] == [containers[1]["metadata"]["coordinates"][3]] * 5


DEJAVU_SANS = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")


def write_font_mapped_by_its_cmap(path: Path, replace_format_12_by: int | None = None) -> Path:
    """Text in the embedded DejaVu Sans without a ToUnicode map, so that pdfminer maps the characters through the
    font's own cmap, whose subtables are of formats 4 and 12 (or 4 and `replace_format_12_by`)."""
    document = pymupdf.open()
    page = document.new_page()
    page.insert_font(fontname="dejavu", fontfile=str(DEJAVU_SANS))
    page.insert_text((72, 72), "text mapped by the font", fontname="dejavu")
    for xref in range(1, document.xref_length()):
        if document.xref_get_key(xref, "ToUnicode")[0] != "null":
            document.xref_set_key(xref, "ToUnicode", "null")
        if replace_format_12_by is not None and document.xref_get_key(xref, "FontFile2")[0] == "xref":
            font_xref = int(document.xref_get_key(xref, "FontFile2")[1].split()[0])
            data = bytearray(document.xref_stream(font_xref))
            cmap = data.index(b"cmap", 12)
            table = int.from_bytes(data[cmap + 8 : cmap + 12], "big")
            for entry in range(int.from_bytes(data[table + 2 : table + 4], "big")):
                subtable = table + int.from_bytes(data[table + 8 + 8 * entry : table + 12 + 8 * entry], "big")
                if data[subtable : subtable + 2] == b"\x00\x0c":
                    data[subtable : subtable + 2] = replace_format_12_by.to_bytes(2, "big")
            document.update_stream(font_xref, bytes(data))
    document.save(path)
    return path


@pytest.mark.parametrize("loader_class", [PDFMinerLoader, PDFMinerWordLoader])
def test_a_font_whose_cmap_holds_a_format_12_subtable_is_read(tmp_path, loader_class):
    path = write_font_mapped_by_its_cmap(tmp_path / "format-12.pdf")
    assert " ".join(texts(loader_class().load(str(path)))) == "text mapped by the font"


@pytest.mark.parametrize("loader_class", PDFMINER_LOADERS)
def test_a_font_whose_cmap_pdfminer_cannot_handle_is_the_loaders_error(tmp_path, loader_class):
    path = write_font_mapped_by_its_cmap(tmp_path / "format-14.pdf", replace_format_12_by=14)
    with pytest.raises(UnreadablePDFError, match=r"format-14\.pdf' cannot be read: AssertionError: \('Unhandled', 14\)"):
        loader_class().load(str(path))


def write_picture_with_recursive_colour_space(path: Path, rows: list[list[str]]) -> Path:
    """A ruled table beside a picture whose colour space is an indexed space based on itself."""
    document = pymupdf.open()
    page = document.new_page()
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            page.insert_text((75 + 100 * c, 114 + 20 * r), text)
    for r in range(len(rows) + 1):
        page.draw_line((72, 100 + 20 * r), (72 + 100 * len(rows[0]), 100 + 20 * r))
    for c in range(len(rows[0]) + 1):
        page.draw_line((72 + 100 * c, 100), (72 + 100 * c, 100 + 20 * len(rows)))
    picture = pymupdf.Pixmap(pymupdf.csRGB, pymupdf.IRect(0, 0, 4, 4), False)
    image = page.insert_image(pymupdf.Rect(72, 300, 172, 400), stream=picture.tobytes("png"))
    colour_space = document.get_new_xref()
    document.update_object(colour_space, f"[/Indexed {colour_space} 0 R 1 <000000FFFFFF>]")
    document.xref_set_key(image, "ColorSpace", f"{colour_space} 0 R")
    document.save(path)
    return path


@pytest.mark.parametrize("loader_class", [PDFPlumberLoader, TextInjectPDFPlumberLoader])
def test_a_picture_whose_colour_space_holds_itself_leaves_the_page_readable(tmp_path, loader_class):
    rows = [["Region", "Rainfall"], ["North", "120"]]
    path = write_picture_with_recursive_colour_space(tmp_path / "recursive-colour.pdf", rows)

    (table,) = loader_class().load(str(path))

    assert table["metadata"]["raw_table"] == rows


def test_pdfplumbers_own_recursion_elsewhere_is_the_loaders_error():
    # Any other attribute that holds itself: pdfplumber resolves each one whole, recursively.
    with pytest.raises(UnreadablePDFError, match="'deep.pdf': its page tree or objects nest deeper") as raised:
        with PDFPlumberLoader()._reading("deep.pdf"):
            try:
                raise RecursionError("maximum recursion depth exceeded")
            except RecursionError as error:
                raise MalformedPDFException(error)

    assert raised.value.debug_info["component"] == "PDFPlumberLoader"


STATEMENT_WORDS = ["Statement", "of", "account", "Balance", "Rp", "1.250.000"]


def write_one_glyph_a_word(path: Path, words: list[str], spaced: bool) -> Path:
    """A line in a font whose character map gives each glyph a whole word and whose glyphs have no width
    (codes outside Helvetica's encoding), drawn in one string or with kerning gaps between the glyphs."""
    pairs = " ".join(f"<{code:02X}> <{word.encode('utf-16-be').hex()}>" for code, word in enumerate(words, 1))
    cmap = (
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Words def "
        f"1 begincodespacerange <01> <FF> endcodespacerange {len(words)} beginbfchar {pairs} endbfchar "
        "endcmap CMapName currentdict /CMap defineresource pop end end"
    ).encode()
    glyphs = [b"\\%03o" % code for code in range(1, len(words) + 1)]
    shown = b"[" + b" -2500 ".join(b"(%s)" % glyph for glyph in glyphs) + b"] TJ" if spaced else b"(%s) Tj" % b"".join(glyphs)
    content = b"BT /F1 12 Tf 20 200 Td " + shown + b" ET"
    return write_raw_pdf(
        path,
        {
            1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
            4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /Contents 5 0 R "
            b"/Resources << /Font << /F1 3 0 R >> >> >>",
            5: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
            6: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(cmap), cmap),
        },
    )


@pytest.mark.parametrize("spaced", [False, True], ids=["one-string", "kerned-apart"])
def test_a_font_that_maps_each_glyph_to_a_word_reads_the_words(tmp_path, spaced):
    path = str(write_one_glyph_a_word(tmp_path / "statement.pdf", STATEMENT_WORDS, spaced))

    containers = PDFMinerLoader().load(path)
    words = PDFMinerWordLoader().load(path)

    assert texts(containers) == texts(words) == STATEMENT_WORDS
    assert {element["metadata"]["font_size"] for element in containers + words} == {12}
