from __future__ import annotations

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from office_fixtures import (  # noqa: E402
    chart_slide,
    linked_text_slide,
    picture_slide,
    report_workbook,
    rich_document,
    store_formula_result,
    table_slide,
    title_slide,
    write_docx,
    write_pptx,
    write_xlsx,
)

OFFICE_FIXTURES = Path(__file__).resolve().parents[2] / "fixtures" / "office"


@pytest.fixture(scope="session")
def office_files(tmp_path_factory: pytest.TempPathFactory) -> dict[str, str]:
    """The rich DOCX, the five-slide deck (slide 2 hidden) and the report workbook, by extension."""
    folder = tmp_path_factory.mktemp("office")
    workbook = write_xlsx(folder / "report.xlsx", report_workbook)
    store_formula_result(workbook, 1, "D3", "42")
    return {
        "docx": write_docx(folder / "report.docx", rich_document),
        "pptx": write_pptx(
            folder / "deck.pptx", title_slide, linked_text_slide, picture_slide, table_slide, chart_slide, hidden=(2,)
        ),
        "xlsx": workbook,
    }
