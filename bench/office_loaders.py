"""The office loaders against their libraries' own reading of the same files.

Each side runs in a subprocess of its own, which imports what it needs, then reports the growth of
its peak resident memory over one run and the best time of five runs. Targets (loader / floor):
- a 500-table DOCX: PythonDOCXLoader against Document() with every paragraph and cell text,
  within 2 times the time and 1.5 times the memory; DOCX2PythonLoader against one docx2python
  reading (body and body_pars), within 1.3 times the time and 1.5 times the memory;
- a 2,000 x 20 XLSX with 500 merged ranges: OpenpyxlLoader against openpyxl's read-only load with
  iter_rows(values_only=True), within 2.5 times the time and 3 times the memory;
- a 200-slide PPTX with a text, a table and a chart on every slide: PythonPPTXLoader against
  Presentation() with every shape's text, table cell and chart value, within 2 times the time;
- the zip guard: under 5% of each loader's time;
- hostile packages, each at a size and at ten times it: the time grows under 15 times (a Strict
  text node of many namespace names, parts of long runs without "<", a main part named
  word/document.bin of many empty paragraphs, many empty paragraphs after a member the guard
  cannot unpack, an OLE container of a long sibling chain);
- every repair of a package, at 2,000 parts and at ten times as many, the repaired archive written
  and read back as a reader reads it: the time grows under 15 times (members in another letter
  case, relationships and content-type overrides naming missing parts, damaged themes, Strict parts);
- the repaired archive of a DOCX holding a 192 MiB picture whose main part is stored in another
  letter case: PythonDOCXLoader's peak memory within 1.5 times its load of the same package
  spelled right, which needs no repair;
- a chart of three category levels, a DOCX of non-breaking hyphens and a DOCX table whose columns
  merge down the whole table (PythonDOCXLoader), each at a size and at ten times it: the load grows
  under 15 times.
"""

from __future__ import annotations

import json
import resource
import subprocess
import sys
import tempfile
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

from _figures import best_of, report

REPEATS = 5
DOCX_TABLES = 500
XLSX_ROWS, XLSX_COLUMNS, XLSX_MERGES = 2000, 20, 500
PPTX_SLIDES = 200
GUARD_SHARE_TARGET = 0.05
GROWTH_TARGET = 15
REPAIR_PARTS = 2_000


# --- files ----------------------------------------------------------------------------------

def write_docx(path: Path) -> None:
    import docx

    document = docx.Document()
    document.add_paragraph("Tables", style="Title")
    for number in range(DOCX_TABLES):
        document.add_paragraph(f"Table {number}", style="Heading 2")
        document.add_paragraph(f"Some words about table {number}, which follows.")
        table = document.add_table(rows=5, cols=4)
        for row_index, row in enumerate(table.rows):
            for column_index, cell in enumerate(row.cells):
                cell.text = f"r{row_index}c{column_index} of {number}"
    document.save(str(path))


def write_xlsx(path: Path) -> None:
    import openpyxl

    workbook = openpyxl.Workbook()
    sheet = workbook.active
    for row in range(1, XLSX_ROWS + 1):
        sheet.append([row * column if column % 2 else f"text {row}:{column}" for column in range(1, XLSX_COLUMNS + 1)])
    for merge in range(XLSX_MERGES):
        top = 1 + merge * 4
        sheet.merge_cells(start_row=top, start_column=1 + merge % 10, end_row=top + 1, end_column=2 + merge % 10)
    workbook.save(str(path))


def write_pptx(path: Path) -> None:
    from pptx import Presentation
    from pptx.chart.data import CategoryChartData
    from pptx.enum.chart import XL_CHART_TYPE
    from pptx.util import Inches

    presentation = Presentation()
    for number in range(PPTX_SLIDES):
        slide = presentation.slides.add_slide(presentation.slide_layouts[5])
        slide.shapes.title.text = f"Slide {number}"
        slide.shapes.add_textbox(Inches(0.5), Inches(1.5), Inches(4), Inches(1)).text_frame.text = f"Notes on slide {number}"
        table = slide.shapes.add_table(4, 3, Inches(0.5), Inches(2.5), Inches(4), Inches(1.5)).table
        for row in range(4):
            for column in range(3):
                table.cell(row, column).text = f"{row}.{column}"
        data = CategoryChartData()
        data.categories = ["a", "b", "c", "d"]
        data.add_series("values", [number, 2, 3, 4])
        slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Inches(5), Inches(1.5), Inches(4), Inches(3), data)
    presentation.save(str(path))


# --- sides, each run in a subprocess ----------------------------------------------------------

def python_docx_floor(path: str) -> Callable[[], Any]:
    import docx

    def read() -> int:
        document = docx.Document(path)
        count = sum(len(paragraph.text) for paragraph in document.paragraphs)
        for table in document.tables:
            for row in table.rows:
                count += sum(len(cell.text) for cell in row.cells)
        return count

    return read


def docx2python_floor(path: str) -> Callable[[], Any]:
    from docx2python import docx2python

    def read() -> int:
        with docx2python(path) as document:
            return len(document.body) + len(document.body_pars)

    return read


def openpyxl_floor(path: str) -> Callable[[], Any]:
    import openpyxl

    def read() -> int:
        workbook = openpyxl.load_workbook(path, read_only=True, data_only=True)
        count = sum(1 for sheet in workbook.worksheets for _ in sheet.iter_rows(values_only=True))
        workbook.close()
        return count

    return read


def python_pptx_floor(path: str) -> Callable[[], Any]:
    from pptx import Presentation

    def read() -> int:
        count = 0
        for slide in Presentation(path).slides:
            for shape in slide.shapes:
                if shape.has_text_frame:
                    count += len(shape.text_frame.text)
                if shape.has_table:
                    count += sum(len(cell.text) for row in shape.table.rows for cell in row.cells)
                if shape.has_chart:
                    count += sum(len(series.values) for plot in shape.chart.plots for series in plot.series)
        return count

    return read


def loader_side(class_name: str) -> Callable[[str], Callable[[], Any]]:
    def prepare(path: str) -> Callable[[], Any]:
        from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader
        from kavo_ferrant.loader.pptx import PythonPPTXLoader
        from kavo_ferrant.loader.xlsx import OpenpyxlLoader

        loaders = {loader.__name__: loader for loader in (DOCX2PythonLoader, PythonDOCXLoader, PythonPPTXLoader, OpenpyxlLoader)}
        loader = loaders[class_name]()
        return lambda: loader.load(path)

    return prepare


def guarded_open(path: str) -> None:
    """The package opened into its view, which the guard checks."""
    from kavo_ferrant.loader.office_package import open_package

    with open_package(path):
        pass


def zip_guard_side(path: str) -> Callable[[], Any]:
    return lambda: guarded_open(path)


SIDES: dict[str, Callable[[str], Callable[[], Any]]] = {
    "python-docx": python_docx_floor,
    "docx2python": docx2python_floor,
    "openpyxl read-only": openpyxl_floor,
    "python-pptx": python_pptx_floor,
    "zip guard": zip_guard_side,
    **{name: loader_side(name) for name in ("PythonDOCXLoader", "DOCX2PythonLoader", "OpenpyxlLoader", "PythonPPTXLoader")},
}


def current_rss_kib() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize() // 1024


def measure(side: str, path: str, repeats: int = REPEATS) -> dict[str, float]:
    """Runs in the subprocess: memory growth over the first run, best time of `repeats` more.

    Both sides import the same modules first, so that what the imports leave behind weighs alike.
    """
    import docx2python  # noqa: F401
    import openpyxl  # noqa: F401
    import pptx  # noqa: F401

    import kavo_ferrant.loader.docx  # noqa: F401
    import kavo_ferrant.loader.pptx  # noqa: F401
    import kavo_ferrant.loader.xlsx  # noqa: F401

    operation = SIDES[side](path)
    baseline = current_rss_kib()
    operation()
    growth = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - baseline
    timings = []
    for _ in range(repeats):
        start = time.perf_counter()
        operation()
        timings.append(time.perf_counter() - start)
    return {"seconds": min(timings, default=0.0), "memory_mib": max(growth, 1) / 1024}


def run_side(side: str, path: Path | str, repeats: int = REPEATS) -> dict[str, float]:
    finished = subprocess.run(
        [sys.executable, __file__, "--measure", side, str(path), str(repeats)], capture_output=True, text=True, check=True
    )
    return json.loads(finished.stdout)


# --- comparisons ------------------------------------------------------------------------------

def compare(label: str, loader: str, floor: str, path: Path, time_target: float, memory_target: float | None) -> tuple[bool, float]:
    loaded, floored = run_side(loader, path), run_side(floor, path)
    time_ratio = loaded["seconds"] / floored["seconds"]
    memory_ratio = loaded["memory_mib"] / floored["memory_mib"]
    met = report("office_loaders", f"{loader} on {label} / {floor}", time_ratio, "<=", time_target)
    if memory_target is not None:
        met &= report("office_loaders", f"{loader} memory / {floor}", memory_ratio, "<=", memory_target)
    memory_note = f"target <= {memory_target}" if memory_target is not None else "no target"
    print(f"{label}: {loader} {loaded['seconds']:.3f} s, {loaded['memory_mib']:.1f} MiB; {floor} {floored['seconds']:.3f} s, "
          f"{floored['memory_mib']:.1f} MiB; time x{time_ratio:.2f} (target <= {time_target}), "
          f"memory x{memory_ratio:.2f} ({memory_note}){'' if met else '   MISSED'}")
    return met, loaded["seconds"]


# --- hostile packages: cost in proportion to size ---------------------------------------------

WORD = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
STRICT_WORD = "http://purl.oclc.org/ooxml/wordprocessingml/main"


def word_package(
    path: Path,
    body: bytes,
    *,
    main: str = "word/document.xml",
    strict: bool = False,
    extra: dict[str, bytes] | None = None,
    overrides: tuple[str, ...] = (),
) -> str:
    import zipfile

    relationships = "http://purl.oclc.org/ooxml/officeDocument/relationships" if strict else "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    members = {
        "[Content_Types].xml": (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            f'<Override PartName="/{main}" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
            + "".join(f'<Override PartName="/{name}" ContentType="image/png"/>' for name in overrides)
            + "</Types>"
        ).encode(),
        "_rels/.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{relationships}/officeDocument" Target="{main}"/></Relationships>'
        ).encode(),
        main: f'<w:document xmlns:w="{STRICT_WORD if strict else WORD}"><w:body>'.encode() + body + b"</w:body></w:document>",
        **(extra or {}),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members.items():
            archive.writestr(name, data)
    return str(path)


def strict_names_package(path: Path, names: int) -> str:
    return word_package(path, f"<w:p><w:r><w:t>{(STRICT_WORD + ' ') * names}</w:t></w:r></w:p>".encode(), strict=True)


def long_runs_package(path: Path, mebibytes: int) -> str:
    runs = {f"customXml/item{number}.xml": b"<a>" + b"x" * (mebibytes << 20) + b"</a>" for number in range(2)}
    return word_package(path, b"<w:p><w:r><w:t>Body</w:t></w:r></w:p>", extra=runs)


def binary_named_package(path: Path, paragraphs: int) -> str:
    return word_package(path, b"<w:p/>" * paragraphs, main="word/document.bin")


def damaged_member_package(path: Path, paragraphs: int) -> str:
    """Empty paragraphs after a member whose BZIP2 data is damaged, which the guard cannot unpack (the tests'
    builders)."""
    import zipfile

    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "loader" / "office"))
    from office_fixtures import spoiled_data, with_member_first

    source = word_package(path.with_suffix(".intact.docx"), b"<w:p/>" * paragraphs)
    damaged = with_member_first(source, path, "customXml/item1.xml", b"<item>" + b"<v>1</v>" * 4_000 + b"</item>", zipfile.ZIP_BZIP2)
    spoiled_data(damaged, "customXml/item1.xml")
    return damaged


def sibling_chain_container(path: Path, streams: int) -> str:
    """An OLE container whose directory chains `streams` streams as right siblings (the tests' builder)."""
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "loader" / "office"))
    from office_fixtures import write_ole_sibling_chain

    return write_ole_sibling_chain(path, streams)


# --- the repairs of a package: cost in proportion to its parts ---------------------------------

def document_relationships(targets: list[str]) -> bytes:
    image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"
    return (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        + "".join(f'<Relationship Id="rId{number}" Type="{image}" Target="{target}"/>' for number, target in enumerate(targets, 2))
        + "</Relationships>"
    ).encode()


def case_renamed_package(path: Path, parts: int) -> str:
    """Pictures stored under another letter case than their relationships and content types name them."""
    names = [f"media/image{number}.png" for number in range(parts)]
    stored = {f"word/media/Image{number}.png": b"png" for number in range(parts)}
    relationships = {"word/_rels/document.xml.rels": document_relationships(names)}
    return word_package(path, b"<w:p/>", extra={**stored, **relationships}, overrides=tuple(f"word/{name}" for name in names))


def missing_parts_package(path: Path, parts: int) -> str:
    """Relationships to pictures that the package does not hold."""
    relationships = document_relationships([f"media/image{number}.png" for number in range(parts)])
    return word_package(path, b"<w:p/>", extra={"word/_rels/document.xml.rels": relationships})


def missing_overrides_package(path: Path, parts: int) -> str:
    """Content-type overrides naming pictures that the package does not hold."""
    return word_package(path, b"<w:p/>", overrides=tuple(f"word/media/image{number}.png" for number in range(parts)))


def damaged_themes_package(path: Path, parts: int) -> str:
    """Theme parts whose XML breaks off, each related to the document."""
    themes = {f"word/theme/theme{number}.xml": b"<a:theme><a:themeElements>" for number in range(parts)}
    relationships = document_relationships([f"theme/theme{number}.xml" for number in range(parts)])
    return word_package(path, b"<w:p/>", extra={**themes, "word/_rels/document.xml.rels": relationships})


def strict_parts_package(path: Path, parts: int) -> str:
    """A Strict package of many small XML parts."""
    items = {f"customXml/item{number}.xml": f'<a xmlns="{STRICT_WORD}"><b/></a>'.encode() for number in range(parts)}
    return word_package(path, b"<w:p/>", strict=True, extra=items)


def repaired(source: str) -> None:
    """The package opened into its view (without the guard, which has figures of its own),
    repaired (every repair, missing parts included), written as the one archive a reader gets,
    and read from it part by part as a reader would."""
    import logging
    import zipfile

    from kavo_ferrant.loader.office_package import PackageView, parsed_parts, repair_package

    quiet = logging.getLogger("bench.office_loaders.repairs")
    quiet.disabled = True
    with zipfile.ZipFile(source) as archive:
        package = PackageView(archive, source, {member.filename for member in parsed_parts(archive, archive.infolist())})
        repair_package(package, quiet, skip_missing=True)
        with zipfile.ZipFile(package.for_reader()) as written:
            for member in written.infolist():
                written.read(member)
        package.close()


def repair_growth_figures(folder: Path) -> list[bool]:
    # The loaders themselves are left out: python-docx keeps the parts it has visited in a list,
    # so that its own reading grows with the square of the related parts.
    shapes = [
        ("case renaming", case_renamed_package, repaired),
        ("missing parts", missing_parts_package, repaired),
        ("overrides naming missing parts", missing_overrides_package, repaired),
        ("damaged text-free parts", damaged_themes_package, repaired),
        ("Strict names", strict_parts_package, repaired),
    ]
    return [growth(label, "parts", REPAIR_PARTS, build, operation, folder) for label, build, operation in shapes]


def growth(label: str, unit: str, size: int, build: Callable[[Path, int], str], operation: Callable[[str], Any], folder: Path) -> bool:
    small = build(folder / f"small-{unit}.docx", size)
    large = build(folder / f"large-{unit}.docx", size * 10)
    small_time = best_of(lambda: operation(small), 3)
    large_time = best_of(lambda: operation(large), 3)
    ratio = large_time / small_time
    met = report("office_loaders", f"{label}: time at 10x the size / at the size", ratio, "<", GROWTH_TARGET)
    print(f"{label}: {size:,} {unit} {small_time:.3f} s, {size * 10:,} {unit} {large_time:.3f} s, "
          f"x{ratio:.1f} (target < {GROWTH_TARGET}){'' if met else '   MISSED'}")
    return met


def load_quietly(loader: Any, source: str) -> None:
    try:
        loader.load(source)
    except ValueError:
        pass  # a refusal is the outcome these shapes are meant to reach


def growth_figures(folder: Path) -> list[bool]:
    from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader
    shapes = [
        ("Strict text node of namespace names", "names", 5_000, strict_names_package, lambda source: PythonDOCXLoader().load(source)),
        ("parts of long runs without a tag", "MiB", 2, long_runs_package, guarded_open),
        ("word/document.bin of empty paragraphs (refused)", "paragraphs", 510_000, binary_named_package, lambda source: load_quietly(DOCX2PythonLoader(), source)),
        ("empty paragraphs after a damaged BZIP2 member (refused)", "paragraphs", 510_000, damaged_member_package, lambda source: load_quietly(PythonDOCXLoader(), source)),
        ("OLE container of a sibling chain", "streams", 200, sibling_chain_container, lambda source: load_quietly(PythonDOCXLoader(), source)),
    ]
    return [growth(label, unit, size, build, operation, folder) for label, unit, size, build, operation in shapes]


# --- the repair's memory: one copy of the compressed package, never held whole -----------------

PICTURE_MIB = 192
REPAIR_MEMORY_TARGET = 1.5


def pictured_package(path: Path, main: str) -> str:
    """A document showing one picture of PICTURE_MIB MiB (stored, as random bytes do not
    deflate), whose main part is stored under the name `main`."""
    import io
    import os
    import zipfile

    import docx
    from PIL import Image

    small = io.BytesIO()
    Image.new("RGB", (8, 8)).save(small, "PNG")
    document = docx.Document()
    document.add_paragraph("A large picture follows.")
    document.add_picture(io.BytesIO(small.getvalue()))
    draft = path.with_suffix(".draft.docx")
    document.save(str(draft))
    with zipfile.ZipFile(draft) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for member in source.infolist():
            if member.filename.startswith("word/media/"):
                with target.open(zipfile.ZipInfo(member.filename), "w", force_zip64=True) as picture:
                    picture.write(small.getvalue())
                    for _ in range(PICTURE_MIB):
                        picture.write(os.urandom(1 << 20))
            else:
                target.writestr(main if member.filename == "word/document.xml" else member.filename, source.read(member))
    draft.unlink()
    return str(path)


def repair_memory_figure(folder: Path) -> bool:
    right = pictured_package(folder / "picture.docx", "word/document.xml")
    respelled = pictured_package(folder / "respelled-picture.docx", "word/Document.xml")
    unrepaired = run_side("PythonDOCXLoader", right, repeats=0)["memory_mib"]
    repaired = run_side("PythonDOCXLoader", respelled, repeats=0)["memory_mib"]
    ratio = repaired / unrepaired
    met = report("office_loaders", "repaired load's peak memory / unrepaired load of the same package", ratio, "<=", REPAIR_MEMORY_TARGET)
    print(f"a {PICTURE_MIB} MiB picture, PythonDOCXLoader's peak memory: repaired {repaired:.1f} MiB, unrepaired {unrepaired:.1f} MiB, "
          f"x{ratio:.2f} (target <= {REPAIR_MEMORY_TARGET}){'' if met else '   MISSED'}")
    return met


# --- multi-level chart categories and non-breaking hyphens: cost in proportion to size ----------

def multi_level_chart_deck(path: Path, groups: int) -> str:
    """One chart whose categories stand in three levels: `groups` groups of five items, ten groups a channel."""
    from pptx import Presentation
    from pptx.chart.data import CategoryChartData
    from pptx.enum.chart import XL_CHART_TYPE
    from pptx.util import Inches

    data = CategoryChartData()
    channel = None
    for group in range(groups):
        if group % 10 == 0:
            channel = data.add_category(f"channel {group // 10}")
        group_category = channel.add_sub_category(f"group {group}")
        for item in range(5):
            group_category.add_sub_category(f"item {group}.{item}")
    data.add_series("values", [float(number) for number in range(groups * 5)])
    presentation = Presentation()
    slide = presentation.slides.add_slide(presentation.slide_layouts[6])
    slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Inches(0), Inches(0), Inches(8), Inches(5), data)
    presentation.save(str(path.with_suffix(".pptx")))
    return str(path.with_suffix(".pptx"))


def hyphenated_package(path: Path, paragraphs: int) -> str:
    run = b"<w:r><w:t>CMR</w:t><w:noBreakHyphen/><w:t>15 co</w:t><w:softHyphen/><w:t>operates</w:t></w:r>"
    return word_package(path, (b"<w:p>" + run * 3 + b"</w:p>") * paragraphs)


def merged_down_package(path: Path, rows: int) -> str:
    """A table of four columns: three merged down from their first row to the last, one word a row."""
    def cell(content: bytes, merge: bytes) -> bytes:
        return b"<w:tc><w:tcPr><w:vMerge" + merge + b"/></w:tcPr><w:p>" + content + b"</w:p></w:tc>"

    first = b"".join(cell(b"<w:r><w:t>column %d</w:t></w:r>" % column, b' w:val="restart"') for column in range(3))
    body = b"".join(
        b"<w:tr>" + (first if number == 0 else cell(b"", b"") * 3) + b"<w:tc><w:p><w:r><w:t>row %d</w:t></w:r></w:p></w:tc></w:tr>" % number
        for number in range(rows)
    )
    return word_package(path, b"<w:tbl><w:tblGrid>" + b"<w:gridCol/>" * 4 + b"</w:tblGrid>" + body + b"</w:tbl>")


def reading_growth_figures(folder: Path) -> list[bool]:
    from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader
    from kavo_ferrant.loader.pptx import PythonPPTXLoader

    shapes = [
        ("chart of three category levels", "groups", 100, multi_level_chart_deck, lambda source: PythonPPTXLoader().load(source)),
        ("paragraphs of non-breaking hyphens (DOCX2PythonLoader)", "paragraphs", 2_000, hyphenated_package, lambda source: DOCX2PythonLoader().load(source)),
        ("a table whose columns merge down the whole table (PythonDOCXLoader)", "rows", 250, merged_down_package, lambda source: PythonDOCXLoader().load(source)),
    ]
    return [growth(label, unit, size, build, operation, folder) for label, unit, size, build, operation in shapes]


def main() -> None:
    results: list[bool] = []
    with tempfile.TemporaryDirectory() as folder:
        files = {"docx": Path(folder) / "tables.docx", "xlsx": Path(folder) / "merged.xlsx", "pptx": Path(folder) / "slides.pptx"}
        write_docx(files["docx"])
        write_xlsx(files["xlsx"])
        write_pptx(files["pptx"])
        loader_times: dict[str, float] = {}
        for label, loader, floor, kind, time_target, memory_target in (
            (f"DOCX, {DOCX_TABLES} tables", "PythonDOCXLoader", "python-docx", "docx", 2.0, 1.5),
            (f"DOCX, {DOCX_TABLES} tables", "DOCX2PythonLoader", "docx2python", "docx", 1.3, 1.5),
            (f"XLSX, {XLSX_ROWS} x {XLSX_COLUMNS}, {XLSX_MERGES} merges", "OpenpyxlLoader", "openpyxl read-only", "xlsx", 2.5, 3.0),
            (f"PPTX, {PPTX_SLIDES} slides", "PythonPPTXLoader", "python-pptx", "pptx", 2.0, None),
        ):
            met, loader_times[loader] = compare(label, loader, floor, files[kind], time_target, memory_target)
            results.append(met)
        for loader, kind in (("PythonDOCXLoader", "docx"), ("DOCX2PythonLoader", "docx"), ("OpenpyxlLoader", "xlsx"), ("PythonPPTXLoader", "pptx")):
            guard = run_side("zip guard", files[kind])["seconds"]
            share = guard / loader_times[loader]
            results.append(report("office_loaders", f"zip guard / {loader}", share, "<", GUARD_SHARE_TARGET))
            print(f"zip guard on the {kind.upper()}: {guard * 1000:.2f} ms, {share:.2%} of {loader} "
                  f"(target < {GUARD_SHARE_TARGET:.0%}){'' if share < GUARD_SHARE_TARGET else '   MISSED'}")
        results.extend(growth_figures(Path(folder)))
        results.extend(repair_growth_figures(Path(folder)))
        results.extend(reading_growth_figures(Path(folder)))
        results.append(repair_memory_figure(Path(folder)))
    if not all(results):
        sys.exit("missed a target")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--measure"]:
        print(json.dumps(measure(sys.argv[2], sys.argv[3], int(sys.argv[4]))))
    else:
        main()
