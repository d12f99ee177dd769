"""Builders of small DOCX, PPTX and XLSX files for the office loader tests.

Each builder writes what python-docx, python-pptx or openpyxl can write, and patches the package
as Word, PowerPoint or Excel would where the library cannot (notes, linked pictures, stored
formula results).
"""

from __future__ import annotations

import datetime
import io
import re
import shutil
import struct
import zipfile
from collections.abc import Callable
from pathlib import Path
from typing import Any

import docx
from docx.enum.section import WD_SECTION
from docx.opc.constants import CONTENT_TYPE as DOCX_CT
from docx.opc.constants import RELATIONSHIP_TYPE as DOCX_RT
from docx.opc.packuri import PackURI
from docx.opc.part import Part
from docx.oxml import parse_xml
from docx.oxml.ns import nsdecls
from PIL import Image
import openpyxl
import pandas as pd
import pptx
from pptx.chart.data import CategoryChartData
from pptx.enum.chart import XL_CHART_TYPE
from pptx.opc.constants import RELATIONSHIP_TYPE as PPTX_RT
from pptx.oxml import parse_xml as pptx_parse_xml
from pptx.oxml.ns import nsdecls as pptx_nsdecls
from pptx.oxml.ns import qn as pptx_qn
from pptx.util import Emu, Inches

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def png_bytes(color: tuple[int, int, int] = (0, 128, 255), size: tuple[int, int] = (8, 6)) -> bytes:
    buffer = io.BytesIO()
    Image.new("RGB", size, color).save(buffer, "PNG")
    return buffer.getvalue()


def pandas_markdown(rows: list[list[str]]) -> str:
    """pandas' Markdown of the rows, each data cell taken as written (the row positions stay numbers)."""
    return pd.DataFrame(rows).to_markdown(disable_numparse=list(range(1, len(rows[0]) + 1)) if rows else True)


def rewrite_zip(path: str | Path, edit: Callable[[str, bytes], bytes | None]) -> None:
    """Rewrite a package in place; `edit` returns a member's new bytes, or None to keep them."""
    with zipfile.ZipFile(path) as archive:
        members = [(info, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in members:
            changed = edit(info.filename, data)
            archive.writestr(info.filename, data if changed is None else changed)


# --- DOCX -----------------------------------------------------------------------------------

def member_data_offset(path: str | Path, member: str) -> tuple[int, zipfile.ZipInfo]:
    """Where the member's compressed data starts in the file, past its local header, and its entry."""
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(member)
    with open(path, "rb") as file:
        file.seek(info.header_offset + 26)
        name_length, extra_length = struct.unpack("<HH", file.read(4))
    return info.header_offset + 30 + name_length + extra_length, info


def with_member_first(source: str, target: Path, name: str, data: bytes, compression: int) -> str:
    """The package with the member `name` written before all the others, in `compression`."""
    with zipfile.ZipFile(source) as archive:
        members = [(info.filename, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(name, data, compress_type=compression)
        for member, content in members:
            archive.writestr(member, content)
    return str(target)


def spoiled_data(path: str, name: str) -> None:
    """Overwrite bytes inside the member's compressed data, past its stream header."""
    start, _ = member_data_offset(path, name)
    raw = bytearray(Path(path).read_bytes())
    for offset in range(12, 24):
        raw[start + offset] ^= 0xFF
    Path(path).write_bytes(bytes(raw))


def add_hyperlink(paragraph: docx.text.paragraph.Paragraph, text: str, url: str) -> None:
    relationship_id = paragraph.part.relate_to(url, DOCX_RT.HYPERLINK, is_external=True)
    paragraph._p.append(parse_xml(
        f'<w:hyperlink {nsdecls("w", "r")} r:id="{relationship_id}"><w:r><w:t xml:space="preserve">{text}</w:t></w:r></w:hyperlink>'
    ))


def add_note_reference(paragraph: docx.text.paragraph.Paragraph, kind: str, number: int) -> None:
    """A footnote or endnote reference run, as Word writes it."""
    paragraph._p.append(parse_xml(
        f'<w:r {nsdecls("w")}><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
        f'<w:{kind}Reference w:id="{number}"/></w:r>'
    ))


def _notes_xml(kind: str, notes: list[list[str]]) -> bytes:
    """A notes part that starts, as Word's and LibreOffice's do, with the two separator entries."""
    entries = [
        f'<w:{kind} w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:{kind}>',
        f'<w:{kind} w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:{kind}>',
    ]
    for number, paragraphs in enumerate(notes, start=1):
        body = "".join(
            f'<w:p><w:r><w:t xml:space="preserve">{text}</w:t></w:r></w:p>' for text in paragraphs
        )
        entries.append(f'<w:{kind} w:id="{number}">{body}</w:{kind}>')
    return f'<w:{kind}s xmlns:w="{W_NS}" xmlns:r="{R_NS}">{"".join(entries)}</w:{kind}s>'.encode()


def add_notes_part(document: docx.document.Document, kind: str, notes: list[list[str]]) -> None:
    """Attach footnotes.xml or endnotes.xml; each note is a list of paragraph texts."""
    content_type, relationship = {
        "footnote": (DOCX_CT.WML_FOOTNOTES, DOCX_RT.FOOTNOTES),
        "endnote": (DOCX_CT.WML_ENDNOTES, DOCX_RT.ENDNOTES),
    }[kind]
    part = Part(PackURI(f"/word/{kind}s.xml"), content_type, _notes_xml(kind, notes), document.part.package)
    document.part.relate_to(part, relationship)


def merge_cells(table: docx.table.Table, first: tuple[int, int], last: tuple[int, int]) -> None:
    table.cell(*first).merge(table.cell(*last))


def write_docx(path: str | Path, build: Callable[[docx.document.Document], None]) -> str:
    document = docx.Document()
    build(document)
    document.save(str(path))
    return str(path)


def rich_document(document: docx.document.Document, picture: bytes | None = None) -> None:
    """Title and headings, a merged table, a one-column table, links, notes, a picture and two
    sections with their own headers and footers."""
    picture = picture or png_bytes()
    first = document.sections[0]
    first.header.paragraphs[0].text = "Header of part one"
    first.footer.paragraphs[0].text = "Footer of part one"
    document.add_paragraph("Annual report", style="Title")
    document.add_paragraph("1", style="Heading 1")
    document.add_paragraph("Scope", style="Heading 2")
    body = document.add_paragraph("See ")
    add_hyperlink(body, "the site", "https://example.org/a?b=1")
    body.add_run(" for more.")
    add_note_reference(body, "footnote", 1)
    noted = document.add_paragraph("Second claim")
    add_note_reference(noted, "footnote", 2)
    add_note_reference(noted, "endnote", 1)
    table = document.add_table(rows=3, cols=3)
    for row, values in enumerate([["Region", "Q1", "Q2"], ["North", "10", "12"], ["South", "7", "9"]]):
        for column, value in enumerate(values):
            table.cell(row, column).text = value
    merge_cells(table, (0, 1), (0, 2))
    table.cell(0, 1).text = "Quarters"
    document.add_paragraph("One column follows")  # adjacent tables are one table to Word
    single = document.add_table(rows=2, cols=1)
    single.cell(0, 0).text = "Only column, row one"
    single.cell(1, 0).text = "Only column, row two"
    document.add_paragraph("Figure follows")
    document.add_picture(io.BytesIO(picture))
    second = document.add_section(WD_SECTION.NEW_PAGE)
    second.header.is_linked_to_previous = False
    second.footer.is_linked_to_previous = False
    second.header.paragraphs[0].text = "Header of part two"
    second.footer.paragraphs[0].text = "Footer of part two"
    document.add_paragraph("Closing words", style="Heading 1")
    add_notes_part(document, "footnote", [["First note."], ["Second note,", "continued."]])
    add_notes_part(document, "endnote", [["Only endnote."]])


# --- PPTX -----------------------------------------------------------------------------------

def add_text_field(paragraph: pptx.text.text._Paragraph, field_type: str, shown: str) -> None:
    """A field such as a slide number, shown as `shown`, as PowerPoint writes it."""
    paragraph._p.append(pptx_parse_xml(
        f'<a:fld {pptx_nsdecls("a")} id="{{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}}" type="{field_type}">'
        f'<a:rPr lang="en-US"/><a:t>{shown}</a:t></a:fld>'
    ))


def add_text_box(shapes: Any, *lines: str, top: int = 0) -> pptx.shapes.autoshape.Shape:
    box = shapes.add_textbox(Emu(0), Emu(top), Inches(3), Inches(1))
    frame = box.text_frame
    frame.text = lines[0] if lines else ""
    for line in lines[1:]:
        frame.add_paragraph().text = line
    return box


def add_linked_run(paragraph: pptx.text.text._Paragraph, text: str, address: str) -> None:
    run = paragraph.add_run()
    run.text = text
    run.hyperlink.address = address


def link_picture(picture: pptx.shapes.picture.Picture, url: str) -> None:
    """Turn an embedded picture into one that PowerPoint links to an outside file."""
    blip = picture._element.blipFill.blip
    relationship_id = picture.part.relate_to(url, PPTX_RT.IMAGE, is_external=True)
    del blip.attrib[pptx_qn("r:embed")]
    blip.set(pptx_qn("r:link"), relationship_id)


def bar_chart_data(series: dict[str, list[float | None]], categories: list[str]) -> CategoryChartData:
    data = CategoryChartData()
    data.categories = categories
    for name, values in series.items():
        data.add_series(name, values)
    return data


def add_line_plot(chart: pptx.chart.chart.Chart, name: str, values: list[float]) -> None:
    """Make the chart a combination chart: a line plot over the bar plot's axes."""
    plot_area = chart._chartSpace.chart.plotArea
    bar = plot_area.find(pptx_qn("c:barChart"))
    axes = "".join(f'<c:axId val="{axis.get("val")}"/>' for axis in bar.findall(pptx_qn("c:axId")))
    points = "".join(f'<c:pt idx="{index}"><c:v>{value}</c:v></c:pt>' for index, value in enumerate(values))
    bar.addnext(pptx_parse_xml(
        f'<c:lineChart {pptx_nsdecls("c")}><c:grouping val="standard"/><c:varyColors val="0"/>'
        f'<c:ser><c:idx val="9"/><c:order val="9"/><c:tx><c:strRef><c:f>Sheet1!$Z$1</c:f><c:strCache>'
        f'<c:ptCount val="1"/><c:pt idx="0"><c:v>{name}</c:v></c:pt></c:strCache></c:strRef></c:tx>'
        f'<c:val><c:numRef><c:f>Sheet1!$Z$2:$Z$9</c:f><c:numCache><c:formatCode>General</c:formatCode>'
        f'<c:ptCount val="{len(values)}"/>{points}</c:numCache></c:numRef></c:val></c:ser>'
        f'<c:marker val="1"/>{axes}</c:lineChart>'
    ))


def write_pptx(path: str | Path, *slides: Callable[[pptx.slide.Slide], None], hidden: tuple[int, ...] = ()) -> str:
    """One slide per builder, on the blank layout; `hidden` holds 1-based numbers of hidden slides."""
    presentation = pptx.Presentation()
    for number, build in enumerate(slides, start=1):
        slide = presentation.slides.add_slide(presentation.slide_layouts[6])
        build(slide)
        if number in hidden:
            slide.element.set("show", "0")
    presentation.save(str(path))
    return str(path)


def title_slide(slide: pptx.slide.Slide) -> None:
    """Title and subtitle placeholders of the title layout, on a blank slide."""
    title_layout = slide.part.package.presentation_part.presentation.slide_layouts[0]
    for placeholder in title_layout.placeholders:
        slide.shapes.clone_placeholder(placeholder)
    title, subtitle = slide.placeholders[0], slide.placeholders[1]
    title.text_frame.text = "Quarterly review"
    paragraph = subtitle.text_frame.paragraphs[0]
    paragraph.add_run().text = "Jakarta"
    paragraph.add_line_break()
    paragraph.add_run().text = "Indonesia, slide "
    add_text_field(paragraph, "slidenum", "1")


def linked_text_slide(slide: pptx.slide.Slide) -> None:
    box = add_text_box(slide.shapes, "Read ")
    paragraph = box.text_frame.paragraphs[0]
    add_linked_run(paragraph, "the report", "https://example.org/report")
    paragraph.add_run().text = " and "
    add_linked_run(paragraph, "the annex", "https://example.org/annex")
    box.text_frame.add_paragraph().text = "   "
    box.text_frame.add_paragraph().text = "Last line"


def picture_slide(slide: pptx.slide.Slide) -> None:
    """A group of a text box and a picture, a picture with a click address and a linked picture."""
    group = slide.shapes.add_group_shape()
    add_text_box(group.shapes, "Grouped caption")
    group.shapes.add_picture(io.BytesIO(png_bytes((255, 0, 0))), Emu(0), Inches(1))
    clickable = slide.shapes.add_picture(io.BytesIO(png_bytes((0, 255, 0))), Inches(4), Inches(1))
    clickable.click_action.hyperlink.address = "https://example.org/click"
    linked = slide.shapes.add_picture(io.BytesIO(png_bytes((0, 0, 255))), Inches(6), Inches(1))
    link_picture(linked, "https://example.org/outside.png")
    add_text_box(slide.shapes, "After the pictures", top=Inches(5))


def table_slide(slide: pptx.slide.Slide) -> None:
    """A 3×3 table whose top row is one merged cell and whose first column merges two rows."""
    table = slide.shapes.add_table(3, 3, Emu(0), Emu(0), Inches(6), Inches(2)).table
    values = [["Sales", "", ""], ["North", "10", "12"], ["", "7", "9"]]
    for row, texts in enumerate(values):
        for column, text in enumerate(texts):
            table.cell(row, column).text = text
    table.cell(0, 0).merge(table.cell(0, 2))
    table.cell(1, 0).merge(table.cell(2, 0))


def chart_slide(slide: pptx.slide.Slide) -> None:
    """A titled bar chart and an untitled combination chart whose bar series misses a point."""
    bars = slide.shapes.add_chart(
        XL_CHART_TYPE.COLUMN_CLUSTERED, Emu(0), Emu(0), Inches(4), Inches(3),
        bar_chart_data({"Revenue": [4, 2.5, 7]}, ["2022", "2023", "2024"]),
    ).chart
    bars.has_title = True
    bars.chart_title.text_frame.text = "Revenue by year"
    combination = slide.shapes.add_chart(
        XL_CHART_TYPE.COLUMN_CLUSTERED, Inches(4), Emu(0), Inches(4), Inches(3),
        bar_chart_data({"Actual": [1, None, 3]}, ["Jan", "Feb", "Mar"]),
    ).chart
    combination.has_title = False
    add_line_plot(combination, "Target", [2, 2, 2])


# --- XLSX -----------------------------------------------------------------------------------

def write_xlsx(path: str | Path, build: Callable[[openpyxl.Workbook], None]) -> str:
    workbook = openpyxl.Workbook()
    build(workbook)
    workbook.save(str(path))
    return str(path)


def store_formula_result(path: str | Path, sheet_index: int, coordinate: str, value: str) -> None:
    """Write a formula cell's last result into the sheet XML, as a spreadsheet program does on save."""
    member = f"xl/worksheets/sheet{sheet_index}.xml"

    def edit(name: str, data: bytes) -> bytes | None:
        if name != member:
            return None
        cell = re.compile(rb'(<c r="' + coordinate.encode() + rb'"[^>]*>\s*<f>[^<]*</f>)(\s*<v\s*/>|\s*<v>[^<]*</v>)?')
        changed, count = cell.subn(lambda match: match.group(1) + b"<v>" + value.encode() + b"</v>", data)
        assert count == 1, f"no formula cell {coordinate} in {member}"
        return changed

    rewrite_zip(path, edit)


def report_workbook(workbook: openpyxl.Workbook) -> None:
    """Three sheets: merged blocks with typed values, a hidden one, and data starting at C3."""
    report = workbook.active
    report.title = "Report"
    report["A1"] = "Quarterly figures"
    report.merge_cells("A1:D1")
    report["A2"], report["B2"], report["C2"], report["D2"] = "Region", "Opened", "Share", "Total"
    report["A3"] = "North"
    report.merge_cells("A3:A4")
    report["B3"] = datetime.date(2024, 1, 5)
    report["B3"].number_format = "yyyy-mm-dd"
    report["C3"] = 0.25
    report["C3"].number_format = "0%"
    report["D3"] = "=40+2"
    report["B4"] = datetime.time(13, 30)
    report["C4"] = 1234.5
    report["C4"].number_format = "#,##0.00"
    report["D4"] = "=D3*2"
    report["A5"], report["B5"], report["C5"], report["D5"] = 42, True, "#N/A", None
    hidden = workbook.create_sheet("Hidden notes")
    hidden["A1"] = "kept although hidden"
    hidden.sheet_state = "hidden"
    offset = workbook.create_sheet("Sheet3")
    offset["C3"], offset["D3"] = "x", "y"
    offset["C4"], offset["D4"] = 1, 2


# --- Protected files ------------------------------------------------------------------------

_FREE_SECTOR, _END_OF_CHAIN, _FAT_SECTOR, _NO_STREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF


def _directory_entry(name: str, kind: int, right: int, child: int, start: int, size: int) -> bytes:
    encoded = (name + "\0").encode("utf-16-le") if name else b""
    return struct.pack(
        "<64sHBBIII16sIQQIQ", encoded, len(encoded), kind, 1, _NO_STREAM, right, child, b"", 0, 0, 0, start, size
    )[:128]


def write_ole_file(path: str | Path, streams: dict[str, bytes]) -> str:
    """An OLE compound file (version 3, 512-byte sectors) holding the streams at its root, as
    Office writes a password-protected package ("EncryptionInfo", "EncryptedPackage") or a legacy
    binary document. Each stream is padded to 4,096 bytes so that it lives in regular sectors;
    the streams are siblings in a right-leaning chain, shortest name first, as the format orders them."""
    names = sorted(streams, key=lambda name: (len(name), name.upper()))
    sectors_per_stream = 8
    fat = [_FAT_SECTOR, _END_OF_CHAIN]
    entries = []
    for index, name in enumerate(names):
        start = len(fat)
        fat.extend(range(start + 1, start + sectors_per_stream))
        fat.append(_END_OF_CHAIN)
        right = index + 2 if index + 1 < len(names) else _NO_STREAM
        entries.append(_directory_entry(name, 2, right, _NO_STREAM, start, sectors_per_stream * 512))
    root = _directory_entry("Root Entry", 5, _NO_STREAM, 1 if names else _NO_STREAM, _END_OF_CHAIN, 0)
    directory = b"".join([root, *entries]).ljust(512, b"\0")
    assert len(directory) == 512, "one directory sector holds three streams"
    fat_sector = struct.pack(f"<{len(fat)}I", *fat) + struct.pack("<I", _FREE_SECTOR) * (128 - len(fat))
    header = (
        b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16
        + struct.pack("<HHHHH6sIIIIIIIII", 0x3E, 3, 0xFFFE, 9, 6, b"", 0, 1, 1, 0, 4096, _END_OF_CHAIN, 0, _END_OF_CHAIN, 0)
        + struct.pack("<I", 0) + struct.pack("<I", _FREE_SECTOR) * 108
    )
    data = b"".join(streams[name].ljust(sectors_per_stream * 512, b"\0") for name in names)
    Path(path).write_bytes(header + fat_sector + directory + data)
    return str(path)


def write_ole_sibling_chain(path: str | Path, streams: int) -> str:
    """A container of 512-byte sectors whose directory holds `streams` empty streams, each the
    right sibling of the one before: a valid tree, as deep as it is long."""
    entries = [_directory_entry("Root Entry", 5, _NO_STREAM, 1, _END_OF_CHAIN, 0)]
    entries += [
        _directory_entry(f"S{index:05d}", 2, index + 2 if index + 1 < streams else _NO_STREAM, _NO_STREAM, _END_OF_CHAIN, 0)
        for index in range(streams)
    ]
    directory = b"".join(entries)
    directory += b"\0" * (-len(directory) % 512)
    directory_sectors = len(directory) // 512
    fat_sectors = -(-(directory_sectors + 1) // 127)
    fat = [_FAT_SECTOR] * fat_sectors + [*range(fat_sectors + 1, fat_sectors + directory_sectors), _END_OF_CHAIN]
    fat += [_FREE_SECTOR] * (-len(fat) % 128)
    header = (
        b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16
        + struct.pack("<HHHHH6sIIIIIIIII", 0x3E, 3, 0xFFFE, 9, 6, b"", 0, fat_sectors, fat_sectors, 0, 4096, _END_OF_CHAIN, 0, _END_OF_CHAIN, 0)
        + struct.pack(f"<{fat_sectors}I", *range(fat_sectors)) + struct.pack("<I", _FREE_SECTOR) * (109 - fat_sectors)
    )
    Path(path).write_bytes(header + struct.pack(f"<{len(fat)}I", *fat) + directory)
    return str(path)


def shared_strings_workbook(path: str | Path, strings: list[str], part: str = "xl/sharedStrings.xml", named: str | None = None) -> str:
    """A one-sheet workbook whose cells A1, A2, ... show the shared strings in order, kept in the
    member `part`; `named` is the part name its relationship and content type give (`part` by default)."""
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    named = named or part
    rows = "".join(f'<row r="{n}"><c r="A{n}" t="s"><v>{n - 1}</v></c></row>' for n in range(1, len(strings) + 1))
    members = {
        "[Content_Types].xml": (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            f'<Override PartName="/{named}" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>'
        ),
        "_rels/.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{relationships}/officeDocument" Target="xl/workbook.xml"/></Relationships>'
        ),
        "xl/workbook.xml": f'<workbook xmlns="{main}" xmlns:r="{relationships}"><sheets><sheet name="Strings" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{relationships}/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{relationships}/sharedStrings" Target="{named.removeprefix("xl/")}"/></Relationships>'
        ),
        "xl/worksheets/sheet1.xml": f'<worksheet xmlns="{main}"><sheetData>{rows}</sheetData></worksheet>',
        part: f'<sst xmlns="{main}">' + "".join(f"<si><t>{text}</t></si>" for text in strings) + "</sst>",
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members.items():
            archive.writestr(name, data)
    return str(path)


# --- Strict Open XML ------------------------------------------------------------------------

# The namespaces and relationship types as Word and PowerPoint write them when saving strictly.
STRICT_NAMES = [
    (b"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties", b"http://purl.oclc.org/ooxml/officeDocument/extendedProperties"),
    (b"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties", b"http://purl.oclc.org/ooxml/officeDocument/customProperties"),
    (b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties", b"http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties"),
    (b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties", b"http://purl.oclc.org/ooxml/officeDocument/relationships/customProperties"),
    (b"http://schemas.openxmlformats.org/wordprocessingml/2006/main", b"http://purl.oclc.org/ooxml/wordprocessingml/main"),
    (b"http://schemas.openxmlformats.org/presentationml/2006/main", b"http://purl.oclc.org/ooxml/presentationml/main"),
    (b"http://schemas.openxmlformats.org/spreadsheetml/2006/main", b"http://purl.oclc.org/ooxml/spreadsheetml/main"),
    (b"http://schemas.openxmlformats.org/drawingml/2006/", b"http://purl.oclc.org/ooxml/drawingml/"),
    (b"http://schemas.openxmlformats.org/officeDocument/2006/", b"http://purl.oclc.org/ooxml/officeDocument/"),
]

def strict_copy(source: str, folder: Path) -> str:
    folder.mkdir()
    target = str(folder / Path(source).name)
    shutil.copy(source, target)

    def to_strict(name: str, data: bytes) -> bytes | None:
        if not name.endswith((".xml", ".rels")):
            return None
        for transitional, strict in STRICT_NAMES:
            data = data.replace(transitional, strict)
        return data

    rewrite_zip(target, to_strict)
    return target
