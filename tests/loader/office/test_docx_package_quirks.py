"""DOCX packages as other writers make them: parts without the relationships prefix, in the
default namespace or under other prefixes, parts named by two relationships, bodies without a
section break, content controls, custom XML, text boxes and fields."""

from __future__ import annotations

import io
import re
import zipfile
from pathlib import Path
from xml.etree import ElementTree

import docx
import pytest
from docx.oxml import parse_xml
from office_fixtures import W_NS, add_note_reference, add_notes_part, rewrite_zip, write_docx

from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader
from kavo_ferrant.loader.loader_utils import markdown_table

OFFICE_DOCUMENT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"


def without_relationships_prefix(part: bytes) -> bytes:
    return re.sub(rb'\s+xmlns:r="[^"]*"', b"", part)


def noted_document(document: docx.document.Document, letterhead: bool = True) -> None:
    if letterhead:
        document.sections[0].header.paragraphs[0].text = "Letterhead"
    noted = document.add_paragraph("Claim ")
    noted.add_run("made")
    add_note_reference(noted, "footnote", 1)
    document.add_paragraph("Closing")
    add_notes_part(document, "footnote", [["Source."]])


def shown(elements: list[dict]) -> list[tuple[str, object, str | None]]:
    """Each element's structure, its text (a table's grid, its text checked against the grid) and style."""
    rows = []
    for element in elements:
        grid = element["metadata"].get("raw_table")
        if grid is not None:
            assert element["text"] == markdown_table(grid)
        rows.append((element["structure"], element["text"] if grid is None else grid, element["metadata"].get("style_name")))
    return rows


BODY = [("uncategorized", "Claim made[Source.]"), ("uncategorized", "Closing")]


@pytest.mark.parametrize(
    ("parts", "letterhead"),
    # A body that names a header part links it through the prefix, so declares it.
    [(("word/document.xml",), False), (("word/header1.xml", "word/footnotes.xml"), True), (("word/document.xml", "word/footnotes.xml"), False)],
    ids=["body", "header-and-notes", "body-and-notes"],
)
def test_docx2python_reads_parts_that_never_declare_the_relationships_prefix(
    tmp_path: Path, parts: tuple[str, ...], letterhead: bool
) -> None:
    source = write_docx(tmp_path / "plain-writer.docx", lambda document: noted_document(document, letterhead))
    rewrite_zip(source, lambda name, data: without_relationships_prefix(data) if name in parts else None)
    with zipfile.ZipFile(source) as archive:
        assert all(b"xmlns:r=" not in archive.read(part) for part in parts)

    loaded = DOCX2PythonLoader().load(source)

    assert [(element["structure"], element["text"]) for element in loaded] == [("header", "Letterhead")] * letterhead + BODY


def in_default_namespace(part: bytes, element: str) -> bytes:
    """The part with `element` and all within it written in the default namespace instead of with
    the w: prefix (attributes keep it, as they must)."""
    start, end = part.index(f"<w:{element}".encode()), part.rindex(f"</w:{element}>".encode()) + len(f"</w:{element}>")
    inner = re.sub(rb"<(/?)w:", rb"<\1", part[start:end]).replace(f"<{element}".encode(), f'<{element} xmlns="{W_NS}"'.encode(), 1)
    return part[:start] + inner + part[end:]


def numbered_document(document: docx.document.Document) -> None:
    noted_document(document)
    document.add_paragraph("Scope", style="Heading 1")
    item = document.add_paragraph("First item")
    item._p.get_or_add_pPr().append(parse_xml(f'<w:numPr xmlns:w="{W_NS}"><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>'))
    table = document.add_table(rows=2, cols=2)
    table.cell(0, 0).text, table.cell(1, 1).text = "Key", "Value"


@pytest.mark.parametrize(
    "rewritten",
    [
        {"word/document.xml": "body"},
        {"word/document.xml": "document"},
        {name: root for name, root in [("word/document.xml", "document"), ("word/header1.xml", "hdr"), ("word/footnotes.xml", "footnotes"),
                                       ("word/numbering.xml", "numbering"), ("word/styles.xml", "styles")]},
    ],
    ids=["body", "document", "every-part"],
)
@pytest.mark.parametrize("factory", [DOCX2PythonLoader, PythonDOCXLoader], ids=["docx2python", "python-docx"])
def test_parts_in_the_default_namespace_load_as_the_prefixed_ones(tmp_path: Path, factory, rewritten: dict[str, str]) -> None:
    source = write_docx(tmp_path / "default-namespace.docx", numbered_document)
    prefixed = shown(factory().load(source))
    rewrite_zip(source, lambda name, data: in_default_namespace(data, rewritten[name]) if name in rewritten else None)
    with zipfile.ZipFile(source) as archive:
        body = archive.read("word/document.xml")
    assert b"<w:p>" not in body and b"<p>" in body

    loaded = shown(factory().load(source))

    assert loaded == prefixed
    words = " ".join(str(text) for _, text, _ in loaded)
    assert [word for word in ("Letterhead", "Claim made", "Scope", "First item", "Key", "Value", "Closing") if word not in words] == []


def through_element_tree(part: bytes) -> bytes:
    """The part as a script that edits it with Python's ElementTree saves it: every namespace
    under a prefix of its own making (ns0, ns1, ...)."""
    buffer = io.BytesIO()
    ElementTree.ElementTree(ElementTree.fromstring(part)).write(buffer, xml_declaration=True, encoding="UTF-8")
    return buffer.getvalue()


@pytest.mark.parametrize("factory", [DOCX2PythonLoader, PythonDOCXLoader], ids=["docx2python", "python-docx"])
def test_parts_saved_under_other_prefixes_load_as_the_conventional_ones(tmp_path: Path, factory) -> None:
    source = write_docx(tmp_path / "element-tree.docx", numbered_document)
    conventional = shown(factory().load(source))
    edited = ("word/document.xml", "word/header1.xml", "word/footnotes.xml", "word/numbering.xml", "word/styles.xml")
    rewrite_zip(source, lambda name, data: through_element_tree(data) if name in edited else None)
    with zipfile.ZipFile(source) as archive:
        assert b"<ns0:p>" in archive.read("word/document.xml")

    assert shown(factory().load(source)) == conventional


def add_relationship(rels: bytes, target: str) -> bytes:
    extra = f'<Relationship Id="rIdAgain" Type="{OFFICE_DOCUMENT}" Target="{target}"/>'.encode()
    return rels.replace(b"</Relationships>", extra + b"</Relationships>")


@pytest.mark.parametrize(
    ("rels", "target"),
    [("_rels/.rels", "word/document.xml"), ("word/_rels/document.xml.rels", "document.xml")],
    ids=["package-relationships", "document-relationships"],
)
@pytest.mark.parametrize(
    ("factory", "expected"),
    [
        (DOCX2PythonLoader, [("header", "Letterhead"), *BODY]),
        (PythonDOCXLoader, [("header", "Letterhead"), ("uncategorized", "Claim made"), ("uncategorized", "Closing"), ("footer", "")]),
    ],
    ids=["docx2python", "python-docx"],
)
def test_a_body_named_twice_is_read_once(tmp_path: Path, rels: str, target: str, factory, expected) -> None:
    source = write_docx(tmp_path / "twice.docx", noted_document)
    rewrite_zip(source, lambda name, data: add_relationship(data, target) if name == rels else None)

    loaded = factory().load(source)

    assert [(element["structure"], element["text"]) for element in loaded] == expected


def test_docx2python_names_the_file_it_cannot_read(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "no-body.docx", noted_document)
    with zipfile.ZipFile(source) as archive:
        members = [(info.filename, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(source, "w") as archive:
        for name, data in members:
            if name != "word/document.xml":
                archive.writestr(name, data)

    with pytest.raises(ValueError, match=rf"^docx2python cannot read the DOCX file {re.escape(repr(source))}: KeyError: "
                                         r"\"There is no item named 'word/document.xml' in the archive\"\. The package may be damaged"):
        DOCX2PythonLoader().load(source)


def without_section_breaks(part: bytes) -> bytes:
    return re.sub(rb"<w:sectPr\b.*?</w:sectPr>", b"", part, flags=re.S)


def sectionless_document(document: docx.document.Document) -> None:
    document.sections[0].header.paragraphs[0].text = "Letterhead"
    document.add_paragraph("Memo", style="Title")
    document.add_paragraph("First point")
    table = document.add_table(rows=1, cols=2)
    table.cell(0, 0).text, table.cell(0, 1).text = "Key", "Value"
    document.add_paragraph("Last point")


def test_python_docx_reads_a_body_without_section_breaks_as_one_section(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "no-sections.docx", sectionless_document)
    rewrite_zip(source, lambda name, data: without_section_breaks(data) if name == "word/document.xml" else None)

    loaded = PythonDOCXLoader().load(source)

    assert shown(loaded) == [
        ("uncategorized", "Memo", "Title"),
        ("uncategorized", "First point", "Normal"),
        ("table", [["Key", "Value"]], None),
        ("uncategorized", "Last point", "Normal"),
    ]


def test_python_docx_keeps_the_blocks_after_the_last_section_break(tmp_path: Path) -> None:
    """A break inside a paragraph closes the first section; the body's own break is missing."""

    def build(document: docx.document.Document) -> None:
        sectionless_document(document)
        document.add_section()
        document.add_paragraph("Appendix")

    source = write_docx(tmp_path / "open-end.docx", build)
    rewrite_zip(source, lambda name, data: re.sub(rb"<w:sectPr\b[^>]*>(?:(?!<w:sectPr).)*</w:sectPr></w:body>", b"</w:body>", data, flags=re.S)
                if name == "word/document.xml" else None)

    loaded = PythonDOCXLoader().load(source)

    assert [(structure, text) for structure, text, _ in shown(loaded)] == [
        ("header", "Letterhead"),
        ("uncategorized", "Memo"),
        ("uncategorized", "First point"),
        ("table", [["Key", "Value"]]),
        ("uncategorized", "Last point"),
        ("footer", ""),
        ("uncategorized", "Appendix"),
    ]


NAMESPACES = (
    'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
    'xmlns:v="urn:schemas-microsoft-com:vml"'
)


def run(text: str) -> str:
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def paragraph(*content: str, style: str | None = None) -> str:
    properties = f'<w:pPr><w:pStyle w:val="{style}"/></w:pPr>' if style else ""
    return f"<w:p>{properties}{''.join(content)}</w:p>"


def block_control(*blocks: str) -> str:
    return f'<w:sdt><w:sdtPr><w:alias w:val="Clause"/></w:sdtPr><w:sdtContent>{"".join(blocks)}</w:sdtContent></w:sdt>'


def text_box(*blocks: str) -> str:
    """A text box as Word writes it: a DrawingML shape, and a VML copy for older readers."""
    content = f"<w:txbxContent>{''.join(blocks)}</w:txbxContent>"
    return (
        "<w:r><mc:AlternateContent>"
        '<mc:Choice Requires="wps"><w:drawing><wp:anchor><a:graphic><a:graphicData>'
        f"<wps:wsp><wps:txbx>{content}</wps:txbx></wps:wsp>"
        "</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
        f"<mc:Fallback><w:pict><v:shape><v:textbox>{content}</v:textbox></v:shape></w:pict></mc:Fallback>"
        "</mc:AlternateContent></w:r>"
    )


def vml_text_box(*blocks: str) -> str:
    """A text box as older writers give it: VML alone."""
    return f"<w:r><w:pict><v:shape><v:textbox><w:txbxContent>{''.join(blocks)}</w:txbxContent></v:textbox></v:shape></w:pict></w:r>"


def complex_field(instruction: str, *shown: str) -> str:
    return (
        '<w:r><w:fldChar w:fldCharType="begin"/></w:r>'
        f'<w:r><w:instrText xml:space="preserve">{instruction}</w:instrText></w:r>'
        '<w:r><w:fldChar w:fldCharType="separate"/></w:r>'
        + "".join(shown)
        + '<w:r><w:fldChar w:fldCharType="end"/></w:r>'
    )


def one_row_table(*cells: str) -> str:
    return "<w:tbl><w:tblGrid>" + "<w:gridCol/>" * len(cells) + "</w:tblGrid><w:tr>" + "".join(
        f"<w:tc>{cell}</w:tc>" for cell in cells
    ) + "</w:tr></w:tbl>"


BODY_BLOCKS = [
    paragraph(run("Before")),
    block_control(paragraph(run("Clause one"), style="Heading1"), one_row_table(paragraph(run("In")), paragraph(run("control")))),
    paragraph(run("Anchor"), text_box(paragraph(run("Boxed")), paragraph(run("text")))),
    paragraph(run("Two boxes"), text_box(paragraph(run("First"), text_box(paragraph(run("Inner"))))), run(","), text_box(paragraph(run("Second")))),
    paragraph(run("Old anchor"), vml_text_box(paragraph(run("Old box")))),
    paragraph(run("See "), f'<w:fldSimple w:instr=\' HYPERLINK "https://example.org/register" \'>{run("the register")}</w:fldSimple>', run(".")),
    paragraph(run("Visit "), complex_field(' HYPERLINK "https://example.org/portal" ', run("the portal")), run(" now")),
    paragraph(run("Name: "), f"<w:sdt><w:sdtPr/><w:sdtContent>{run('Alice')}</w:sdtContent></w:sdt>", "<w:ins>" + run(" (added)") + "</w:ins>"),
    one_row_table(block_control(paragraph(run("Cell in control"))), paragraph(run("Cell"), text_box(paragraph(run("with box"))))),
    paragraph(run("After")),
]


def add_blocks(document: docx.document.Document, blocks: list[str], header_block: str) -> None:
    """The blocks at the end of the body and one block at the end of the first header."""
    body = document.element.body
    for block in blocks:
        body.insert(len(body) - 1, parse_xml(block.replace(">", f" {NAMESPACES}>", 1)))
    document.sections[0].header._element.append(parse_xml(header_block.replace(">", f" {NAMESPACES}>", 1)))


def controlled_document(document: docx.document.Document) -> None:
    add_blocks(document, BODY_BLOCKS, block_control(paragraph(run("Controlled letterhead"))))


def test_python_docx_keeps_content_controls_text_boxes_and_fields_in_place(tmp_path: Path) -> None:
    loaded = PythonDOCXLoader().load(write_docx(tmp_path / "controls.docx", controlled_document))

    assert shown(loaded) == [
        ("header", "", "Header"),
        ("header", "Controlled letterhead", "Normal"),
        ("uncategorized", "Before", "Normal"),
        ("uncategorized", "Clause one", "Heading 1"),
        ("table", [["In", "control"]], None),
        ("uncategorized", "Anchor", "Normal"),
        ("uncategorized", "Boxed", "Normal"),
        ("uncategorized", "text", "Normal"),
        ("uncategorized", "Two boxes,", "Normal"),
        ("uncategorized", "First", "Normal"),
        ("uncategorized", "Inner", "Normal"),
        ("uncategorized", "Second", "Normal"),
        ("uncategorized", "Old anchor", "Normal"),
        ("uncategorized", "Old box", "Normal"),
        ("uncategorized", "See the register.", "Normal"),
        ("uncategorized", "Visit the portal now", "Normal"),
        ("uncategorized", "Name: Alice (added)", "Normal"),
        ("table", [["Cell in control", "Cell\nwith box"]], None),
        ("uncategorized", "After", "Normal"),
        ("footer", "", "Footer"),
    ]


def test_docx2python_reads_text_boxes_once_after_their_paragraph_and_content_controls_in_place(tmp_path: Path) -> None:
    loaded = DOCX2PythonLoader().load(write_docx(tmp_path / "controls.docx", controlled_document))

    assert shown(loaded) == [
        ("header", "", None),
        ("header", "Controlled letterhead", None),
        ("uncategorized", "Before", ""),
        ("uncategorized", "Clause one", "Heading1"),
        ("table", [["In", "control"]], None),
        ("uncategorized", "Anchor", ""),
        ("uncategorized", "Boxed", ""),
        ("uncategorized", "text", ""),
        ("uncategorized", "Two boxes,", ""),
        ("uncategorized", "First", ""),
        ("uncategorized", "Inner", ""),
        ("uncategorized", "Second", ""),
        ("uncategorized", "Old anchor", ""),
        ("uncategorized", "Old box", ""),
        ("uncategorized", "See the register.", ""),
        ("uncategorized", "Visit the portal now", ""),
        ("uncategorized", "Name: Alice (added)", ""),
        ("table", [["Cell in control", "Cell\nwith box"]], None),
        ("uncategorized", "After", ""),
    ]


def cell(text: str, merge: str | None = None) -> str:
    properties = "" if merge is None else f"<w:tcPr><w:vMerge{merge}/></w:tcPr>"
    return f"<w:tc>{properties}{paragraph(run(text))}</w:tc>"


def row(*cells: str) -> str:
    return f"<w:tr>{''.join(cells)}</w:tr>"


def control(*content: str) -> str:
    return f"<w:sdt><w:sdtPr/><w:sdtContent>{''.join(content)}</w:sdtContent></w:sdt>"


# A row in a control, a repeating section (a control of item controls, each around a row), a cell
# in a control, and a vertical merge that continues into a controlled row.
CONTROLLED_ROWS_TABLE = (
    "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"
    + row(cell("Item"), cell("Qty"))
    + control(row(cell("Pens", ' w:val="restart"'), cell("4")))
    + control(control(row(cell("", ""), cell("2"))), control(row(cell("Pads"), control(cell("9")))))
    + row(control(cell("Total")), cell("15"))
    + "</w:tbl>"
)


@pytest.mark.parametrize("factory", [PythonDOCXLoader, DOCX2PythonLoader], ids=["python-docx", "docx2python"])
def test_rows_and_cells_in_content_controls_stay_in_their_table(tmp_path: Path, factory) -> None:
    def build(document: docx.document.Document) -> None:
        document.add_paragraph("Order")
        body = document.element.body
        body.insert(len(body) - 1, parse_xml(CONTROLLED_ROWS_TABLE.replace(">", f" {NAMESPACES}>", 1)))

    loaded = factory().load(write_docx(tmp_path / "repeating.docx", build))

    assert [(structure, text) for structure, text, _ in shown(loaded) if structure not in ("header", "footer")] == [
        ("uncategorized", "Order"),
        ("table", [["Item", "Qty"], ["Pens", "4"], ["Pens", "2"], ["Pads", "9"], ["Total", "15"]]),
    ]


def test_docx2python_refuses_a_body_it_finds_no_paragraph_in(tmp_path: Path) -> None:
    """The w: prefix bound to another namespace: the default-namespace elements keep no prefix
    that docx2python knows."""
    source = write_docx(tmp_path / "prefix-taken.docx", numbered_document)
    rewrite_zip(source, lambda name, data: in_default_namespace(data, "document").replace(
        f'xmlns:w="{W_NS}"'.encode(), b'xmlns:w="urn:example:other"') if name == "word/document.xml" else None)

    with pytest.raises(ValueError, match=rf"^docx2python finds no paragraph in the DOCX file {re.escape(repr(source))}, although its body holds text"):
        DOCX2PythonLoader().load(source)


def custom_xml(*content: str) -> str:
    return f'<w:customXml w:uri="urn:example:memo" w:element="clause"><w:customXmlPr><w:attr w:name="id" w:val="7"/></w:customXmlPr>{"".join(content)}</w:customXml>'


# Word 2007 and document-assembly tools wrap blocks, rows, cells and runs in markup of their own.
CUSTOM_XML_BLOCKS = [
    paragraph(run("Before")),
    custom_xml(paragraph(run("Wrapped clause"), style="Heading1"), paragraph(run("Its body"))),
    "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"
    + row(cell("Item"), custom_xml(cell("Qty")))
    + custom_xml(row(cell("Pens"), cell("4")))
    + "</w:tbl>",
    paragraph(run("Name: "), custom_xml(run("Alice"))),
    paragraph(run("After")),
]


@pytest.mark.parametrize("factory", [PythonDOCXLoader, DOCX2PythonLoader], ids=["python-docx", "docx2python"])
def test_custom_xml_markup_keeps_its_blocks_rows_cells_and_runs_in_place(tmp_path: Path, factory) -> None:
    def build(document: docx.document.Document) -> None:
        add_blocks(document, CUSTOM_XML_BLOCKS, custom_xml(paragraph(run("Wrapped letterhead"))))

    loaded = factory().load(write_docx(tmp_path / "custom-xml.docx", build))

    assert [(structure, text) for structure, text, _ in shown(loaded) if text] == [
        ("header", "Wrapped letterhead"),
        ("uncategorized", "Before"),
        ("uncategorized", "Wrapped clause"),
        ("uncategorized", "Its body"),
        ("table", [["Item", "Qty"], ["Pens", "4"]]),
        ("uncategorized", "Name: Alice"),
        ("uncategorized", "After"),
    ]
    assert [style for _, text, style in shown(loaded) if text == "Wrapped clause"] == [
        "Heading 1" if factory is PythonDOCXLoader else "Heading1"
    ]
