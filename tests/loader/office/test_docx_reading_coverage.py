"""Text that DOCX loaders used to lose or leave in reader markup: nested tables, tables in headers
and footers, ruby, hyphens, several bodies, picture descriptions, symbols and entity references."""

from __future__ import annotations

import re
from pathlib import Path

import docx
import pytest
from docx.oxml import parse_xml
from docx.oxml.ns import nsdecls
from docx.shared import Inches
from office_fixtures import add_note_reference, add_notes_part, rewrite_zip, write_docx

from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.exceptions import UnreadableDocumentError

LOADERS = [DOCX2PythonLoader, PythonDOCXLoader]
LOADER_IDS = [loader.__name__ for loader in LOADERS]


def texts(elements: list[dict]) -> list[tuple[str, object]]:
    """Each element's structure and its text, a table's grid in place of its Markdown."""
    return [(element["structure"], element["metadata"].get("raw_table") or element["text"]) for element in elements]


def fill(table: docx.table.Table, rows: list[list[str]]) -> None:
    for row, values in enumerate(rows):
        for column, value in enumerate(values):
            table.cell(row, column).text = value


def form_of_tables(document: docx.document.Document) -> None:
    """A form whose body is one table of tables, one of them holding a table again, and a cell
    with text before its table; the header and footer are laid out in tables."""
    section = document.sections[0]
    section.header.paragraphs[0].text = "Letterhead"
    fill(section.header.add_table(1, 2, Inches(6)), [["Company", "Form 7"]])
    footer_table = section.footer.add_table(1, 1, Inches(6))
    footer_table.cell(0, 0).text = "Page footer"
    fill(footer_table.cell(0, 0).add_table(1, 2), [["left", "right"]])
    form = document.add_table(rows=2, cols=1)
    applicant = form.cell(0, 0).add_table(2, 2)
    fill(applicant, [["Name", "Ayu"], ["City", "Bandung"]])
    fill(applicant.cell(1, 1).add_table(1, 2), [["Street", "Jalan Braga"]])
    notes = form.cell(1, 0)
    notes.text = "Signatures:"
    fill(notes.add_table(1, 2), [["Applicant", "Officer"]])


def test_python_docx_reads_nested_tables_and_tables_in_headers_and_footers(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "form.docx", form_of_tables)

    loaded = PythonDOCXLoader().load(source)

    assert texts(loaded) == [
        ("header", "Letterhead"),
        ("header", "Company"),
        ("header", "Form 7"),
        ("table", [["Signatures:"]]),  # the form's own cells: only the second holds text of its own
        ("table", [["Name", "Ayu"], ["City", "Bandung"]]),
        ("table", [["Street", "Jalan Braga"]]),
        ("table", [["Applicant", "Officer"]]),
        ("footer", ""),
        ("footer", "Page footer"),
        ("footer", "left"),
        ("footer", "right"),
        ("footer", ""),  # the paragraph a cell keeps after its last table
    ]
    # The table repair finds the nested tables that docx2python reads as tables of their own.
    repaired = PythonDOCXTableLoader().load(source, loaded_elements=DOCX2PythonLoader().load(source))
    assert [grid for structure, grid in texts(repaired) if structure == "table"] == [
        [["Name", "Ayu"], ["City", "Bandung"]], [["Street", "Jalan Braga"]], [["Applicant", "Officer"]]
    ]


def ruby(reading: str, base: str) -> str:
    return (
        f'<w:r {nsdecls("w")}><w:ruby><w:rubyPr><w:rubyAlign w:val="distributeSpace"/></w:rubyPr>'
        f"<w:rt><w:r><w:t>{reading}</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>{base}</w:t></w:r></w:rubyBase></w:ruby></w:r>"
    )


def ruby_document(document: docx.document.Document) -> None:
    capital = document.add_paragraph("Capital: ")
    capital._p.append(parse_xml(ruby("とうきょう", "東京")))
    capital.add_run(", since 1868")
    only_ruby = document.add_paragraph()
    only_ruby._p.append(parse_xml(ruby("かん", "漢")))
    only_ruby._p.append(parse_xml(ruby("じ", "字")))
    document.add_table(rows=1, cols=1).cell(0, 0).paragraphs[0]._p.append(parse_xml(ruby("ふじ", "富士")))


@pytest.mark.parametrize("factory", LOADERS, ids=LOADER_IDS)
def test_ruby_keeps_its_base_text_after_its_reading(tmp_path: Path, factory) -> None:
    loaded = factory().load(write_docx(tmp_path / "ruby.docx", ruby_document))

    body = [(structure, text) for structure, text in texts(loaded) if structure in ("uncategorized", "table")]
    assert body == [
        ("uncategorized", "Capital: とうきょう東京, since 1868"),
        ("uncategorized", "かん漢じ字"),
        ("uncategorized" if factory is DOCX2PythonLoader else "table", "ふじ富士" if factory is DOCX2PythonLoader else [["ふじ富士"]]),
    ]


def hyphenated_run(*pieces: str) -> object:
    """A run of texts, with "~" for a non-breaking hyphen and "^" for a soft hyphen, as Word writes them."""
    content = "".join({"~": "<w:noBreakHyphen/>", "^": "<w:softHyphen/>"}.get(piece, f'<w:t xml:space="preserve">{piece}</w:t>') for piece in pieces)
    return parse_xml(f'<w:r {nsdecls("w")}>{content}</w:r>')


def hyphenated_document(document: docx.document.Document) -> None:
    document.sections[0].header.paragraphs[0]._p.append(hyphenated_run("Ref", "~", "7"))
    document.add_paragraph()._p.append(hyphenated_run("CMR", "~", "15 is co", "^", "operative"))
    cells = document.add_table(rows=1, cols=2).rows[0].cells
    cells[0].paragraphs[0]._p.append(hyphenated_run("A", "~", "B"))
    cells[1].paragraphs[0]._p.append(hyphenated_run("re", "^", "read"))


@pytest.mark.parametrize("factory", LOADERS, ids=LOADER_IDS)
def test_a_non_breaking_hyphen_is_written_as_a_hyphen_and_a_soft_hyphen_as_nothing(tmp_path: Path, factory) -> None:
    loaded = factory().load(write_docx(tmp_path / "hyphens.docx", hyphenated_document))

    assert [(structure, text) for structure, text in texts(loaded) if text] == [
        ("header", "Ref-7"),
        ("uncategorized", "CMR-15 is cooperative"),
        ("table", [["A-B", "reread"]]),
    ]


def test_python_docx_reads_every_body_of_the_document(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "bodies.docx", lambda document: document.add_paragraph("First body"))
    second = (
        b"<w:body><w:p><w:r><w:t>Second body</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc>"
        b"</w:tr></w:tbl><w:p><w:r><w:t>Last words</w:t></w:r></w:p></w:body>"
    )
    rewrite_zip(source, lambda name, data: data.replace(b"</w:body>", b"</w:body>" + second) if name == "word/document.xml" else None)

    loaded = PythonDOCXLoader().load(source)

    assert texts(loaded) == [
        ("header", ""), ("uncategorized", "First body"), ("footer", ""),
        ("uncategorized", "Second body"), ("table", [["cell"]]), ("uncategorized", "Last words"),
    ]


ALT_TEXT = '<wp:docPr id="1" name="Picture 1" descr="A blue square"/>'


def marked_document(document: docx.document.Document) -> None:
    """A picture with a description inside a sentence, one without a description, and symbols
    (a bullet and an arrow of the Symbol font) in a paragraph and a table cell."""
    sentence = document.add_paragraph("See")
    sentence.add_run().add_picture(_png(), width=Inches(1))
    sentence.add_run("for the colour.")
    document.add_paragraph().add_run().add_picture(_png(), width=Inches(1))
    symbols = document.add_paragraph("Steps ")
    symbols._p.append(parse_xml(f'<w:r {nsdecls("w")}><w:sym w:font="Symbol" w:char="F0B7"/><w:t xml:space="preserve"> one </w:t><w:sym w:font="Symbol" w:char="F0AE"/><w:t xml:space="preserve"> two</w:t></w:r>'))
    add_note_reference(symbols, "footnote", 1)
    add_notes_part(document, "footnote", [['Degrees </w:t></w:r><w:r><w:sym w:font="Symbol" w:char="F0B0"/><w:t>C']])
    cell = document.add_table(rows=1, cols=2).rows[0].cells
    cell[0].paragraphs[0]._p.append(parse_xml(f'<w:r {nsdecls("w")}><w:sym w:font="Symbol" w:char="F0B7"/></w:r>'))
    cell[1].text = "item"


def _png() -> object:
    import io

    from office_fixtures import png_bytes

    return io.BytesIO(png_bytes())


def test_docx2python_keeps_descriptions_and_symbols_without_reader_markup(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "marked.docx", marked_document)
    rewrite_zip(source, lambda name, data: re.sub(rb'<wp:docPr id="(\d+)" name="([^"]*)"/>', rb'<wp:docPr id="\1" name="\2" descr="A blue square"/>', data, count=1) if name == "word/document.xml" else None)

    loaded = DOCX2PythonLoader().load(source)

    shown = [(structure, re.sub(r"image_[0-9a-f-]{36}", "<id>", text) if isinstance(text, str) else text) for structure, text in texts(loaded)]
    assert shown == [
        ("uncategorized", "See A blue square [<id>]for the colour."),
        ("image", "[<id>]"),
        ("uncategorized", "[<id>]"),
        ("image", "[<id>]"),
        # The characters docx2python names: a symbol font's own code without its private-use prefix.
        ("uncategorized", "Steps \u00b7 one \u00ae two[Degrees \u00b0C]"),
        ("table", [["\u00b7", "item"]]),
    ]
    assert not any(marker in element["text"] for element in loaded for marker in ("----Image", "----media", "<span", "&#x"))


ENTITY_DECLARATIONS = {
    "internal": b'<!DOCTYPE w:document [<!ENTITY who "friend">]>',
    "external": b'<!DOCTYPE w:document [<!ENTITY who SYSTEM "file://{secret}">]>',
    "undeclared": b"<!DOCTYPE w:document>",
}


def with_entity_reference(part: bytes, declaration: bytes) -> bytes:
    end = part.index(b"?>") + 2
    return part[:end] + declaration + part[end:].replace(b"WORD", b"&who;", 1)


@pytest.mark.parametrize("declaration", ENTITY_DECLARATIONS, ids=list(ENTITY_DECLARATIONS))
@pytest.mark.parametrize("factory", LOADERS, ids=LOADER_IDS)
def test_entity_references_are_read_around_or_fail_naming_the_file_and_never_read_outside(
    tmp_path: Path, factory, declaration: str
) -> None:
    secret = tmp_path / "secret.txt"
    secret.write_text("TOP SECRET")
    source = write_docx(tmp_path / "entities.docx", lambda document: (document.add_paragraph("Hello WORD again"), document.add_paragraph("Closing")))
    rewrite_zip(source, lambda name, data: with_entity_reference(data, ENTITY_DECLARATIONS[declaration].replace(b"{secret}", str(secret).encode())) if name == "word/document.xml" else None)

    if (factory, declaration) in FAILING:
        with pytest.raises(UnreadableDocumentError, match=re.escape(repr(source))) as raised:
            factory().load(source)
        assert "TOP SECRET" not in str(raised.value) and raised.value.__cause__ is not None
        return
    body = [text for structure, text in texts(factory().load(source)) if structure == "uncategorized"]
    # docx2python expands an internal entity (lxml bounds the expansion); python-docx expands
    # none and keeps the text around the reference.
    assert body == ["Hello friend again" if factory is DOCX2PythonLoader else "Hello  again", "Closing"]


# An entity that is not declared inside the part cannot be read by either loader; the file is named.
FAILING = {(DOCX2PythonLoader, "external"), (DOCX2PythonLoader, "undeclared"), (PythonDOCXLoader, "undeclared")}
