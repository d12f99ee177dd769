"""Small hostile sheets, delimited text files and Office packages against the table and package budgets.

Each file is a few kilobytes to a few hundred kilobytes that unpacks, or writes, far more. Each
load runs in a subprocess of its own under a 6 GiB address-space cap and reports its outcome, its
time and the growth of its peak resident memory past the imports. Targets: every shape ends in
the loader's own error, within 2 s and 600 MiB (the 500 MB quoted field: 8 s and 1.5 GiB, the
file read and decoded once), and the shape within the default budgets (two far-apart cells)
loads within 10 s and 1.5 GiB.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
import tempfile
import zipfile
from collections.abc import Callable
from pathlib import Path

from _figures import report

CAP = 6 << 30
MIB = 1 << 20
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
WORD = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
SHARED_STRINGS_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"


def shared_string_cells(cells: int) -> str:
    """Rows 1 to `cells`, each holding one cell that points at the first shared string."""
    return "".join(f'<row r="{n}"><c r="A{n}" t="s"><v>0</v></c></row>' for n in range(1, cells + 1))


def write_package(path: Path, members: dict[str, bytes | Callable[[], bytes]]) -> Path:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, data in members.items():
            archive.writestr(name, data() if callable(data) else data)
    return path


def workbook(path: Path, sheets: list[bytes], styles: bytes | None = None, shared: str | None = None) -> Path:
    """A minimal workbook of these sheet parts."""
    overrides = "".join(
        f'<Override PartName="/xl/worksheets/sheet{n}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        for n in range(1, len(sheets) + 1)
    )
    relationships = "".join(
        f'<Relationship Id="rId{n}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet{n}.xml"/>'
        for n in range(1, len(sheets) + 1)
    )
    members: dict[str, bytes | Callable[[], bytes]] = {
        "[Content_Types].xml": (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            f"{overrides}</Types>"
        ).encode(),
        "_rels/.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            "</Relationships>"
        ).encode(),
        "xl/workbook.xml": (
            f'<workbook xmlns="{MAIN}" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
            + "".join(f'<sheet name="S{n}" sheetId="{n}" r:id="rId{n}"/>' for n in range(1, len(sheets) + 1))
            + "</sheets></workbook>"
        ).encode(),
        "xl/_rels/workbook.xml.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'{relationships}<Relationship Id="rId90" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
            f'<Relationship Id="rId91" Type="{SHARED_STRINGS_TYPE}" Target="sharedStrings.xml"/></Relationships>'
        ).encode(),
        "xl/styles.xml": styles or f'<styleSheet xmlns="{MAIN}"><cellXfs count="1"><xf numFmtId="0"/></cellXfs></styleSheet>'.encode(),
        "xl/sharedStrings.xml": f'<sst xmlns="{MAIN}"><si><t>{shared or ""}</t></si></sst>'.encode(),
    }
    for n, sheet in enumerate(sheets, start=1):
        members[f"xl/worksheets/sheet{n}.xml"] = sheet
    return write_package(path, members)


def sheet(rows: str, merges: str = "") -> bytes:
    merged = f"<mergeCells>{merges}</mergeCells>" if merges else ""
    return f'<worksheet xmlns="{MAIN}"><sheetData>{rows}</sheetData>{merged}</worksheet>'.encode()


def inline(reference: str, text: str) -> str:
    return f'<c r="{reference}" t="inlineStr"><is><t>{text}</t></is></c>'


def docx(path: Path, body: Callable[[], bytes]) -> Path:
    return write_package(path, {
        "[Content_Types].xml": (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
            "</Types>"
        ).encode(),
        "_rels/.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
            "</Relationships>"
        ).encode(),
        "word/document.xml": body,
    })


def shapes(folder: Path) -> list[tuple[str, str, Path, float, int]]:
    """(label, loader, file, time target in s, memory target in MiB)."""
    cell_format = "<xf numFmtId='0'/>"
    far = "<row r='1'>" + inline("A1", "near") + "</row><row r='1000000'>" + inline("E1000000", "far") + "</row>"
    half = "<row r='1'>" + inline("A1", "near") + "</row><row r='500000'>" + inline("E500000", "far") + "</row>"
    million = "m" * MIB
    return [
        ("XLSX, two cells 2,500,000 slots apart (within the budgets)", "OpenpyxlLoader", workbook(folder / "half.xlsx", [sheet(half)]), 10.0, 1536),
        ("XLSX, two cells 5,000,000 slots apart", "OpenpyxlLoader", workbook(folder / "far.xlsx", [sheet(far)]), 2.0, 600),
        ("XLSX, 10,000 cells of one 32,767-character shared string", "OpenpyxlLoader",
         workbook(folder / "shared.xlsx", [sheet(shared_string_cells(10_000))], shared="s" * 32_767), 2.0, 600),
        ("XLSX, a 1 MB string merged over A1:A1000", "OpenpyxlLoader",
         workbook(folder / "merged1000.xlsx", [sheet("<row r='1'>" + inline("A1", million) + "</row>", '<mergeCell ref="A1:A1000"/>')]), 2.0, 600),
        ("XLSX, a 1 MB string merged over A1:A3000", "OpenpyxlLoader",
         workbook(folder / "merged3000.xlsx", [sheet("<row r='1'>" + inline("A1", million) + "</row>", '<mergeCell ref="A1:A3000"/>')]), 2.0, 600),
        ("XLSX, 600,000 cell formats", "OpenpyxlLoader",
         workbook(folder / "formats.xlsx", [sheet("")], styles=f'<styleSheet xmlns="{MAIN}"><cellXfs>{cell_format * 600_000}</cellXfs></styleSheet>'.encode()), 2.0, 600),
        ("XLSX, five 31 MiB sheets of formatted cells", "OpenpyxlLoader",
         workbook(folder / "sheets.xlsx", [sheet(formatted_rows(31 * MIB))] * 5), 2.0, 600),
        ("DOCX, a 31 MiB part", "PythonDOCXLoader", docx(folder / "elements.docx", lambda: paragraphs(31 * MIB, 400)), 2.0, 600),
        ("DOCX, an 80 MiB part", "PythonDOCXLoader", docx(folder / "large.docx", lambda: paragraphs(80 * MIB, 100)), 2.0, 600),
    ]


def formatted_rows(size: int) -> str:
    """Rows of one numbered cell and 500 formatted empty ones, `size` bytes or a little more."""
    rows, written, number = [], 0, 1
    while written < size:
        row = f"<row r='{number}'><c r='A{number}'><v>{number}</v></c>" + "<c s='0'/>" * 500 + "</row>"
        rows.append(row)
        written += len(row)
        number += 1
    return "".join(rows)


def paragraphs(size: int, empty: int) -> bytes:
    """A document body of numbered paragraphs, each followed by `empty` empty ones: the more
    empty ones, the further it deflates (100: about 150:1, 400: about 350:1)."""
    body, written, number = [], 0, 0
    while written < size:
        piece = f"<w:p><w:r><w:t>{number}</w:t></w:r></w:p>" + "<w:p/>" * empty
        body.append(piece)
        written += len(piece)
        number += 1
    return f'<w:document xmlns:w="{WORD}"><w:body>{"".join(body)}</w:body></w:document>'.encode()


def csv_shapes(folder: Path) -> list[tuple[str, str, Path, float, int]]:
    wide = folder / "wide.csv"
    wide.write_text("a,b\n" * 7000 + ",".join("x" * 16_384) + "\n")
    padded = folder / "padded.csv"
    padded.write_text("k" * 100_000 + ",v\n" + "a,b\n" * 2_500)
    field = folder / "field.csv"
    with field.open("w") as out:
        out.write('a,"')
        for _ in range(500):
            out.write("y" * 1_000_000)
        out.write('"\n1,2\n')
    return [
        ("CSV, one record of 16,384 fields among 7,000", "PandasLoader", wide, 2.0, 600),
        ("CSV, one 100 KB cell padding 2,500 rows", "PandasLoader", padded, 2.0, 600),
        ("CSV, one 500 MB quoted field", "PandasLoader", field, 8.0, 1536),
    ]


CHILD = """
import json, resource, sys, time
resource.setrlimit(resource.RLIMIT_AS, ({cap}, {cap}))
from kavo_ferrant.loader.csv import PandasLoader
from kavo_ferrant.loader.docx import PythonDOCXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader
loader = {{"PandasLoader": PandasLoader, "PythonDOCXLoader": PythonDOCXLoader, "OpenpyxlLoader": OpenpyxlLoader}}[sys.argv[1]]()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
try:
    elements = loader.load(sys.argv[2])
    outcome = "loaded " + str(sum(len(element["text"]) for element in elements)) + " characters"
except BaseException as error:
    outcome = type(error).__name__ + ": " + str(error)[:160]
elapsed = time.perf_counter() - start
print(json.dumps({{"outcome": outcome, "seconds": elapsed, "peak_mib": (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024}}))
"""


def run(loader: str, path: Path) -> dict:
    environment = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
    finished = subprocess.run(
        [sys.executable, "-c", CHILD.format(cap=CAP), loader, str(path)],
        capture_output=True, text=True, timeout=900, env=environment,
    )
    lines = finished.stdout.strip().splitlines()
    if not lines:
        return {"outcome": f"child ended with {finished.returncode}: {finished.stderr[-300:]}", "seconds": float("nan"), "peak_mib": float("nan")}
    return json.loads(lines[-1])


def main() -> None:
    results = []
    with tempfile.TemporaryDirectory() as folder:
        for label, loader, path, time_target, memory_target in shapes(Path(folder)) + csv_shapes(Path(folder)):
            figures = run(loader, path)
            size_kb = os.path.getsize(path) / 1000
            print(f"{label} ({size_kb:.0f} KB): {figures['outcome']}; {figures['seconds']:.2f} s, {figures['peak_mib']:.0f} MiB")
            expected = "loaded" if "within the budgets" in label else "Error"
            met = expected in figures["outcome"].split(":")[0]
            met &= report("hostile_tables", f"{label}: seconds", figures["seconds"], "<=", time_target)
            met &= report("hostile_tables", f"{label}: peak MiB", figures["peak_mib"], "<=", memory_target)
            results.append(met)
    if not all(results):
        print("missed a target")
        sys.exit(1)


if __name__ == "__main__":
    main()
