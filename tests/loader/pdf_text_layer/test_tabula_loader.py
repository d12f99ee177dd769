from __future__ import annotations

import pytest
from tabula.errors import JavaNotFoundError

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


def test_missing_java_runtime_is_named(sales_pdf, tmp_path, monkeypatch) -> None:
    monkeypatch.setenv("PATH", str(tmp_path))

    with pytest.raises(JavaNotFoundError, match="Java is installed"):
        TabulaLoader().load(sales_pdf.path)
