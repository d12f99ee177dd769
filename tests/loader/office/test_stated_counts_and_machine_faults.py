"""A count a file states never sets the work (a chart's point count), a temporary folder that refuses the repaired
copy is the machine's fault and said so, and a package lacking many parts gives one warning."""

from __future__ import annotations

import copy
import errno
import io
import logging
import re
import tempfile
from pathlib import Path

import pytest
from docx.shared import Inches
from office_fixtures import bar_chart_data, png_bytes, report_workbook, rewrite_zip, write_docx, write_pptx, write_xlsx
from pptx.enum.chart import XL_CHART_TYPE
from pptx.util import Emu, Inches as PptxInches

from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader
from kavo_ferrant.loader.exceptions import TableTooLargeError, TemporaryFolderError, UnreadableFileError
from kavo_ferrant.loader.office_package import view
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader

DOCX_LOADERS = [DOCX2PythonLoader, PythonDOCXLoader]
CHART_ROWS = [["Category", "Revenue"], ["2022", "4.0"], ["2023", "2.5"], ["2024", "7.0"]]
_POINT_COUNT = re.compile(rb'<c:ptCount val="3"/>')


def _bar_chart(slide) -> None:
    slide.shapes.add_chart(
        XL_CHART_TYPE.COLUMN_CLUSTERED, Emu(0), Emu(0), PptxInches(4), PptxInches(3),
        bar_chart_data({"Revenue": [4, 2.5, 7]}, ["2022", "2023", "2024"]),
    )


def _chart_stating(tmp_path: Path, count: int) -> str:
    """A deck whose chart holds three points and states `count` of them, in its categories and its values."""
    source = write_pptx(tmp_path / f"states-{count}.pptx", _bar_chart)
    stated = f'<c:ptCount val="{count}"/>'.encode()
    rewrite_zip(source, lambda name, data: _POINT_COUNT.sub(stated, data) if name.startswith("ppt/charts/chart") else None)
    return source


@pytest.mark.parametrize(
    ("count", "rows"),
    [(3, CHART_ROWS), (10**3, CHART_ROWS), (10**8, CHART_ROWS), (2, CHART_ROWS[:3])],
    ids=["as-held", "a-thousand", "a-hundred-million", "fewer-than-held"],
)
def test_a_charts_rows_are_the_points_it_holds_whatever_count_it_states(tmp_path: Path, count: int, rows) -> None:
    [chart] = PythonPPTXLoader().load(_chart_stating(tmp_path, count))
    assert chart["metadata"]["raw_chart_table"] == rows
    assert chart["text"].startswith("[Chart: ") and "Unsupported" not in chart["text"]


def test_a_chart_keeps_the_values_of_a_category_without_a_label(tmp_path: Path) -> None:
    """A point index that a series holds but the categories do not still gives its row."""
    source = write_pptx(tmp_path / "gap.pptx", _bar_chart)
    rewrite_zip(
        source,
        lambda name, data: re.sub(rb'<c:pt idx="1"><c:v>2023</c:v></c:pt>', b"", data) if name.startswith("ppt/charts/chart") else None,
    )
    [chart] = PythonPPTXLoader().load(source)
    assert chart["metadata"]["raw_chart_table"] == [CHART_ROWS[0], CHART_ROWS[1], ["", "2.5"], CHART_ROWS[3]]


# --- the temporary folder -----------------------------------------------------------------------


def _repeated_main_relationship(name: str, data: bytes) -> bytes | None:
    """A package whose relationships name its main part twice: the repair writes a copy without the second."""
    if name != "_rels/.rels":
        return None
    relationship = re.search(rb'<Relationship [^>]*/officeDocument"[^>]*/>', data)
    assert relationship is not None
    return data.replace(relationship.group(), relationship.group() + relationship.group().replace(b'Id="', b'Id="again'))


def _docx(path: Path) -> str:
    return write_docx(path, lambda document: document.add_paragraph("Body text"))


def _pptx(path: Path) -> str:
    return write_pptx(path, _bar_chart)


def _xlsx(path: Path) -> str:
    return write_xlsx(path, report_workbook)


PACKAGES = [
    (DOCX2PythonLoader, _docx, ".docx"),
    (PythonDOCXLoader, _docx, ".docx"),
    (PythonPPTXLoader, _pptx, ".pptx"),
    (OpenpyxlLoader, _xlsx, ".xlsx"),
]


def _full_device(*_: object, **__: object):
    # The kernel's own "no space left" on every write.
    return open("/dev/full", "w+b")


@pytest.mark.parametrize(("loader", "write", "suffix"), PACKAGES, ids=[loader.__name__ for loader, _, _ in PACKAGES])
@pytest.mark.parametrize("fault", ["no-space", "folder-is-a-file"])
def test_a_temporary_folder_that_refuses_the_repaired_copy_is_the_machines_error_naming_it(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, loader, write, suffix: str, fault: str
) -> None:
    source = write(tmp_path / f"repaired{suffix}")
    rewrite_zip(source, _repeated_main_relationship)
    intact = loader().load(source)
    # Any repaired copy spills past memory into the temporary folder.
    monkeypatch.setattr(view, "_IN_MEMORY_ARCHIVE_SIZE", 1)
    if fault == "no-space":
        monkeypatch.setattr(tempfile, "TemporaryFile", _full_device)
        folder, number = tempfile.gettempdir(), errno.ENOSPC
    else:
        folder = str(tmp_path / "not-a-folder")
        Path(folder).write_text("")
        monkeypatch.setattr(tempfile, "tempdir", folder)
        number = errno.ENOTDIR

    with pytest.raises(TemporaryFolderError) as raised:
        loader().load(source)

    error = raised.value
    assert not isinstance(error, UnreadableFileError)
    assert (error.errno, error.filename) == (number, folder)
    assert f"The repaired copy of {source!r} cannot be written to the temporary folder" in str(error)
    assert "damaged" not in str(error)
    monkeypatch.undo()
    assert len(loader().load(source)) == len(intact)


# --- missing parts ------------------------------------------------------------------------------

_IMAGE_RELATIONSHIP = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"


def _naming_missing_parts(count: int):
    def edit(name: str, data: bytes) -> bytes | None:
        if name != "word/_rels/document.xml.rels":
            return None
        missing = "".join(
            f'<Relationship Id="rIdGone{number}" Type="{_IMAGE_RELATIONSHIP}" Target="media/gone{number}.png"/>' for number in range(count)
        )
        return data.replace(b"</Relationships>", missing.encode() + b"</Relationships>")

    return edit


def _pictured(document) -> None:
    document.add_paragraph("Text before")
    document.add_picture(io.BytesIO(png_bytes()), width=Inches(1))
    document.add_paragraph("Text after")


@pytest.mark.parametrize("loader", DOCX_LOADERS, ids=[loader.__name__ for loader in DOCX_LOADERS])
def test_a_package_naming_twenty_thousand_parts_it_lacks_warns_once_with_the_count_and_the_first_names(
    tmp_path: Path, caplog: pytest.LogCaptureFixture, loader
) -> None:
    source = write_docx(tmp_path / "lacking.docx", _pictured)
    rewrite_zip(source, _naming_missing_parts(20_000))

    with caplog.at_level(logging.WARNING):
        loaded = loader().load(source)

    assert [element["text"] for element in loaded if "Text" in element["text"]] == ["Text before", "Text after"]
    warnings = [record.getMessage() for record in caplog.records if record.levelno == logging.WARNING]
    first = ", ".join(f"'word/media/gone{number}.png' (named by 'word/_rels/document.xml.rels')" for number in range(5))
    assert warnings == [f"Skipping 20000 parts that {source!r} names but does not hold: {first} and 19995 more."]


# --- table extents ------------------------------------------------------------------------------


def _table_deck(tmp_path: Path, declared_columns: int, spans: int | None = None) -> str:
    """A 3 x 2 table of words; `declared_columns` columns in its grid; with `spans`, every cell a merge origin of
    `spans` rows and columns, none marked as covered: merges overlapping one another."""

    def build(slide) -> None:
        table = slide.shapes.add_table(3, 2, Emu(0), Emu(0), PptxInches(4), PptxInches(2)).table
        for row in range(3):
            for column in range(2):
                cell = table.cell(row, column)
                cell.text = f"r{row}c{column}"
                if spans is not None:
                    cell._tc.set("rowSpan", str(spans))
                    cell._tc.set("gridSpan", str(spans))
        grid = table._tbl.tblGrid
        for _ in range(declared_columns - 2):
            grid.append(copy.deepcopy(grid[0]))

    return write_pptx(tmp_path / f"table-{declared_columns}-{spans}.pptx", build)


def test_a_tables_declared_columns_do_not_size_its_grid(tmp_path: Path) -> None:
    [table] = PythonPPTXLoader().load(_table_deck(tmp_path, 10_000), max_table_cells=100)
    assert table["metadata"]["raw_table"] == [["r0c0", "r0c1"], ["r1c0", "r1c1"], ["r2c0", "r2c1"]]


def test_merges_that_overlap_past_the_budget_are_refused_before_they_are_written(tmp_path: Path) -> None:
    source = _table_deck(tmp_path, 2_000, spans=2_000)
    with pytest.raises(TableTooLargeError, match=r"merged cells overlapping one another, \d+ cells, above the limit of 10000"):
        PythonPPTXLoader().load(source, max_table_cells=10_000)


def test_a_chart_table_past_the_budget_is_the_loaders_error(tmp_path: Path) -> None:
    with pytest.raises(TableTooLargeError, match=r"The chart on slide 1 of .* makes a table of 4 rows by 2 columns, 8 cells"):
        PythonPPTXLoader().load(_chart_stating(tmp_path, 3), max_table_cells=7)


def _word_table(document) -> None:
    table = document.add_table(rows=2, cols=2)
    for row in range(2):
        for column in range(2):
            table.cell(row, column).text = f"r{row}c{column}"


@pytest.mark.parametrize("loader", DOCX_LOADERS, ids=[loader.__name__ for loader in DOCX_LOADERS])
def test_a_word_cell_stating_a_span_of_a_hundred_million_columns_spans_its_tables_grid(
    tmp_path: Path, caplog: pytest.LogCaptureFixture, loader
) -> None:
    source = write_docx(tmp_path / "span.docx", _word_table)
    stated = b'<w:gridSpan w:val="100000000"/><w:tcW '
    rewrite_zip(source, lambda name, data: data.replace(b"<w:tcW ", stated, 1) if name == "word/document.xml" else None)

    with caplog.at_level(logging.WARNING):
        [table] = [element for element in loader().load(source) if element["structure"] == "table"]

    assert table["metadata"]["raw_table"][0][:2] == ["r0c0", "r0c0"]
    assert len(table["metadata"]["raw_table"][0]) <= 3
    assert [record.getMessage() for record in caplog.records if record.levelno == logging.WARNING] == [
        f"The part 'word/document.xml' of {source!r} has table cells spanning up to 100000000 columns, more than "
        "their tables hold; each is read as spanning its table's width."
    ]
