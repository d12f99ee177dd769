from __future__ import annotations

import logging
from collections.abc import Callable
from pathlib import Path
from typing import Any

import docx
import openpyxl
import pytest

from daemon_process import free_port
from kavo_ferrant.converter import (
    BaseConverter,
    ConversionError,
    UnoserverConverter,
    UnoserverDocToDocxConverter,
    UnoserverHostLocation,
)
from tests.converter.conftest import make_folder, touch_empty

PARAGRAPHS = ["Pasal 1 berlaku sejak diundangkan.", "Naïve café: ünïcode survives."]
CELLS = [["Kota", "Jumlah"], ["Bandung", 42], ["Surabaya", 3.5]]


def write_docx(path: Path) -> Path:
    document = docx.Document()
    for text in PARAGRAPHS:
        document.add_paragraph(text)
    document.save(str(path))
    return path


def write_xlsx(path: Path) -> Path:
    book = openpyxl.Workbook()
    for row in CELLS:
        book.active.append(row)
    book.save(path)
    return path


def leftovers(folder: Path) -> list[str]:
    return sorted(p.name for p in folder.iterdir() if p.name.startswith(".tmp."))


def test_legacy_office_files_round_trip_through_libreoffice(unoserver: Any, tmp_path: Path) -> None:
    legacy = tmp_path / "legacy"
    to_doc = UnoserverConverter("127.0.0.1", unoserver.port, "doc")
    to_xls = UnoserverConverter("127.0.0.1", unoserver.port, "xls")
    doc = to_doc.convert(str(write_docx(tmp_path / "report.final.docx")), str(legacy))
    xls = to_xls.convert(str(write_xlsx(tmp_path / "sheet.xlsx")), str(legacy))
    assert (doc, xls) == (str(legacy / "report.final.doc"), str(legacy / "sheet.xls"))

    out = tmp_path / "out" / "new"
    docx_path = UnoserverDocToDocxConverter("127.0.0.1", unoserver.port, "remote").convert(
        doc, str(out), ignored=True
    )
    xlsx_path = UnoserverConverter("127.0.0.1", unoserver.port, "xlsx").convert(xls, str(out))
    assert (docx_path, xlsx_path) == (str(out / "report.final.docx"), str(out / "sheet.xlsx"))
    texts = [p.text for p in docx.Document(docx_path).paragraphs if p.text]
    assert texts == PARAGRAPHS
    sheet = openpyxl.load_workbook(xlsx_path).active
    assert [list(row) for row in sheet.iter_rows(values_only=True)] == CELLS
    assert leftovers(out) == [] and leftovers(legacy) == []


def test_a_name_without_extension_and_an_earlier_output_replaced(
    unoserver: Any, tmp_path: Path
) -> None:
    source = write_docx(tmp_path / "src.docx").rename(tmp_path / "README")
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "README.odt").write_bytes(b"old")
    converted = UnoserverConverter("127.0.0.1", unoserver.port, "odt").convert(
        str(source), str(tmp_path / "out")
    )
    assert converted == str(tmp_path / "out" / "README.odt")
    assert Path(converted).read_bytes()[:2] == b"PK"


@pytest.mark.parametrize(
    ("location", "write"),
    [("remote", lambda outpath: None), ("local", lambda outpath: None), ("local", touch_empty)],
    ids=["remote-nothing", "local-nothing", "local-empty"],
)
def test_no_output_keeps_the_earlier_file(
    stub_unoserver: Callable[..., int],
    tmp_path: Path,
    location: str,
    write: Callable[[str | None], None],
) -> None:
    port = stub_unoserver(write)
    source = tmp_path / "report.doc"
    source.write_bytes(b"legacy bytes")
    out = tmp_path / "out"
    out.mkdir()
    (out / "report.docx").write_bytes(b"earlier result")
    converter = UnoserverConverter("127.0.0.1", port, "docx", location)
    with pytest.raises(ConversionError) as raised:
        converter.convert(str(source), str(out))
    message = raised.value.message
    assert message.startswith(f"Conversion produced no output for {source}: {out}/.tmp.report.")
    assert message.endswith(".docx") and str(raised.value) == message
    assert (out / "report.docx").read_bytes() == b"earlier result"
    assert leftovers(out) == []


def test_an_undeletable_temporary_output_warns_and_the_error_goes_on(
    stub_unoserver: Callable[..., int], tmp_path: Path, caplog: pytest.LogCaptureFixture
) -> None:
    port = stub_unoserver(make_folder)
    source = tmp_path / "a.doc"
    source.write_bytes(b"x")
    with pytest.raises(ConversionError, match="^Conversion produced no output for "):
        UnoserverConverter("127.0.0.1", port, "docx", "local").convert(str(source), str(tmp_path / "o"))
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert len(warnings) == 1 and warnings[0].startswith("Failed to delete temporary conversion output ")


def test_an_unreachable_server(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    import unoserver.client

    # The client retries a refused connection with pauses of ten seconds; the pauses add nothing here.
    monkeypatch.setattr(unoserver.client.time, "sleep", lambda seconds: None)
    source = tmp_path / "a.doc"
    source.write_bytes(b"x")
    with pytest.raises(ConversionError, match=f"^Failed to convert {source}: ") as raised:
        UnoserverConverter("127.0.0.1", free_port(), "docx").convert(str(source), str(tmp_path / "o"))
    assert isinstance(raised.value.__cause__, ConnectionError)
    assert leftovers(tmp_path / "o") == []


@pytest.mark.parametrize("kind", ["missing", "folder"])
def test_a_source_that_is_no_file(tmp_path: Path, kind: str) -> None:
    source = tmp_path / "missing.doc" if kind == "missing" else tmp_path
    out = tmp_path / "never"
    with pytest.raises(ConversionError) as raised:
        UnoserverConverter("127.0.0.1", 1, "docx").convert(str(source), str(out))
    assert raised.value.message == f"Source file does not exist or is not readable: {source}"
    assert not out.exists()


def test_host_locations_and_contract() -> None:
    assert UnoserverConverter("127.0.0.1", 1, "docx").host_location is UnoserverHostLocation.REMOTE
    assert UnoserverConverter("h", 1, "docx", "local")._uno_client.remote is False
    assert UnoserverDocToDocxConverter("h", 1, UnoserverHostLocation.AUTO).convert_to == "docx"
    with pytest.raises(ValueError):
        UnoserverConverter("127.0.0.1", 1, "docx", "REMOTE")
    assert isinstance(UnoserverDocToDocxConverter("h", 1), BaseConverter)
