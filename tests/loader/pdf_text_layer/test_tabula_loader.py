from __future__ import annotations

import subprocess
import sys
import textwrap

import pytest
import tabula

from kavo_ferrant.loader.pdf.tabula_loader import TabulaLoader
from kavo_ferrant.model.element_metadata import ElementMetadata

PLACEHOLDER = {"top": 0.0, "left": 0.0, "width": 0.0, "height": 0.0, "text": ""}


def _cell(text: str) -> dict:
    return {"top": 1.0, "left": 1.0, "width": 5.0, "height": 5.0, "text": text}


def _record(method: str, rows: list[list[dict]], edges=(36.5, 560.4, 700.5, 90.49)) -> dict:
    left, right, bottom, top = edges
    return {"extraction_method": method, "top": top, "left": left, "bottom": bottom, "right": right, "data": rows}


def test_ruled_table_from_tabula(sales_pdf) -> None:
    (table,) = TabulaLoader().load(sales_pdf.path)

    assert table["structure"] == "table"
    assert table["text"] == sales_pdf.markdown
    assert list(table["metadata"])[3:] == ["coordinates", "page_number", "raw_table"]
    assert table["metadata"]["coordinates"] == sales_pdf.box
    assert table["metadata"]["raw_table"] == sales_pdf.rows


def test_empty_stream_cells_keep_later_cells_in_their_columns(pdf_kit) -> None:
    rows = [[f"R{i}", str(10 + i), f"{i}.50", str(100 + i)] for i in range(8)]
    rows[2][1] = ""
    rows[4][0] = ""

    def draw(page):
        for r, row in enumerate(rows):
            for c, text in enumerate(row):
                if text:
                    pdf_kit.write(page, 72 + 120 * c, 118 + 18 * r, text)

    (table,) = TabulaLoader().load(pdf_kit.save("stream.pdf", draw))

    assert table["metadata"]["raw_table"] == rows


@pytest.mark.parametrize(
    ("record", "raw_table"),
    [
        (_record("stream", [[_cell("A"), PLACEHOLDER, _cell("B")], [_cell("C"), _cell("D"), _cell("E")]]), [["A", "", "B"], ["C", "D", "E"]]),
        (_record("stream", [[PLACEHOLDER, PLACEHOLDER], [_cell("A"), _cell("B")]]), [["A", "B"]]),
        (_record("lattice", [[_cell("A"), PLACEHOLDER, _cell("B")], [_cell("C"), PLACEHOLDER]]), [["A", "", "B"], ["C", "", ""]]),
        (_record("lattice", [[_cell(" "), PLACEHOLDER]]), None),
    ],
    ids=["stream-inner-placeholder-kept", "stream-placeholder-row-dropped", "lattice-placeholders", "all-blank-no-element"],
)
def test_table_records_become_trimmed_rows(record: dict, raw_table) -> None:
    base = ElementMetadata(source="s.pdf", source_type="pdf", loaded_datetime="2024-01-01 00:00:00")

    elements = TabulaLoader()._extract_table_elements([record], base, 3)

    assert [e.metadata.raw_table for e in elements] == ([] if raw_table is None else [raw_table])
    for element in elements:
        assert (element.metadata.coordinates, element.metadata.page_number) == ([36, 560, 700, 90], 3)


def test_missing_java_runtime_is_named(sales_pdf) -> None:
    script = textwrap.dedent(
        f"""
        import jpype
        from tabula.errors import JavaNotFoundError
        from kavo_ferrant.loader.pdf.tabula_loader import TabulaLoader

        def no_java():
            raise jpype.JVMNotFoundException("No JVM shared library file (libjvm.so) found.")

        jpype.getDefaultJVMPath = no_java
        try:
            TabulaLoader().load({sales_pdf.path!r})
        except JavaNotFoundError as error:
            print(error)
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "Java is installed" in done.stdout


def test_the_documents_of_a_host_are_read_by_one_java_runtime_outside_this_process(sales_pdf, pdf_kit) -> None:
    three_pages = pdf_kit.save("three.pdf", *[lambda page: pdf_kit.write(page, 72, 100, "text")] * 3)
    script = textwrap.dedent(
        f"""
        import subprocess, jpype
        started = []
        original = subprocess.Popen.__init__
        def recording(self, args, *rest, **kwargs):
            started.append(args)
            original(self, args, *rest, **kwargs)
        subprocess.Popen.__init__ = recording
        from kavo_ferrant.loader.pdf.tabula_loader import TabulaLoader
        TabulaLoader().load({three_pages!r})
        # The PyMuPDF reader that counts the pages is a process of its own; the Java runtime is the one here.
        runtimes = [args for args in started if "tabula_process" in " ".join(map(str, args))]
        print(len(TabulaLoader().load({sales_pdf.path!r})), jpype.isJVMStarted(), len(runtimes))
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["1", "False", "1"]


def test_every_page_keeps_its_tables_as_tabula_reads_them_page_by_page(pdf_kit) -> None:
    rows_of_page = {
        1: [["Item", "Q1", "Q2"], ["Rent", "10", "11"], ["Food", "4", "5"], ["Fuel", "7", "8"]],
        2: [],
        3: [["Name", "Year", "Place"], ["Ani", "1999", "Bogor"], ["Budi", "2001", "Medan"], ["Cici", "2003", "Solo"]],
    }

    def drawer(rows: list[list[str]]):
        def draw(page) -> None:
            for r, row in enumerate(rows):
                for c, text in enumerate(row):
                    pdf_kit.write(page, 72 + 120 * c, 118 + 18 * r, text)

        return draw

    path = pdf_kit.save("pages.pdf", *(drawer(rows) for rows in rows_of_page.values()))
    tables = TabulaLoader().load(path)

    expected = []
    for page_number in rows_of_page:
        # tabula-py's own Java runtime runs in a child too: a runtime in the test process would stay for later tests.
        for record in tabula.read_pdf(
            path, pages=page_number, output_format="json", multiple_tables=True, force_subprocess=True
        ):
            rows = [[cell["text"] for cell in row] for row in record["data"]]
            expected.append((page_number, rows))
    assert [(t["metadata"]["page_number"], t["metadata"]["raw_table"]) for t in tables] == expected
    assert [page for page, _ in expected] == [1, 3]
