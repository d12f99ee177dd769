"""The PDF extract loader: the result archive as a dict, and the whole job through the SDK and the proxy stand-in."""

from __future__ import annotations

import base64
import io
import zipfile
from pathlib import Path
from typing import Any

import pymupdf
import pytest
from adobe.pdfservices.operation.exception.exceptions import ServiceApiException
from cloud_doubles import ADOBE_CLIENT_ID, ADOBE_CLIENT_SECRET

from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.pdf import AdobePDFExtractLoader

PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")


def archive(*members: tuple[str, bytes]) -> bytes:
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as zipped:
        for name, content in members:
            zipped.writestr(name, content)
    return buffer.getvalue()


@pytest.fixture
def loader() -> AdobePDFExtractLoader:
    return AdobePDFExtractLoader(ADOBE_CLIENT_ID, ADOBE_CLIENT_SECRET)


def test_json_csv_and_png_members_are_read_in_archive_order(loader: AdobePDFExtractLoader) -> None:
    result = loader._result_stream_to_dict(
        archive(
            ("tables/fileoutpart0.csv", '\ufeffNama,"Jalan, Kota","kata ""kutip"""\r\n1,2,3\r\n'.encode()),
            ("structuredData.json", b'{"elements": [{"Text": "Pasal 1"}]}'),
            ("notes.txt", b"left out"),
            ("figures/", b""),
            ("figures/fileoutpart1.png", PNG),
            ("UPPER.JSON", b"{}"),
            ("tables/empty.csv", b""),
            ("scalar.json", b"42"),
        )
    )
    assert list(result) == ["tables/fileoutpart0.csv", "structuredData.json", "figures/fileoutpart1.png", "tables/empty.csv", "scalar.json"]
    assert result["tables/fileoutpart0.csv"] == [["\ufeffNama", "Jalan, Kota", 'kata "kutip"'], ["1", "2", "3"]]
    assert result["structuredData.json"] == {"elements": [{"Text": "Pasal 1"}]}
    assert base64.b64decode(result["figures/fileoutpart1.png"], validate=True) == PNG
    assert result["tables/empty.csv"] == [] and result["scalar.json"] == 42


@pytest.mark.parametrize(
    ("content", "error"),
    [(b"not a zip", zipfile.BadZipFile), (archive(("a.json", b"{oops")), ValueError), (archive(("a.csv", b"\xff\xfe")), UnicodeDecodeError)],
    ids=["not-a-zip", "bad-json", "bad-utf8"],
)
def test_broken_archives_fail_with_the_reader_error(loader: AdobePDFExtractLoader, content: bytes, error: type) -> None:
    with pytest.raises(error):
        loader._result_stream_to_dict(content)
    assert loader._result_stream_to_dict(archive(("a.txt", b"x"))) == {}


@pytest.fixture
def ruled_pdf(tmp_path: Path) -> str:
    document = pymupdf.open()
    page = document.new_page()
    page.insert_text((72, 72), "PERATURAN PRESIDEN", fontsize=14)
    for row in range(3):
        for column in range(2):
            cell = pymupdf.Rect(72 + 150 * column, 120 + 30 * row, 222 + 150 * column, 150 + 30 * row)
            page.draw_rect(cell, color=(0, 0, 0), width=1)
            page.insert_text((cell.x0 + 5, cell.y1 - 10), f"r{row}c{column}", fontsize=10)
    page.insert_image(pymupdf.Rect(72, 300, 172, 350), stream=PNG)
    path = tmp_path / "ruled.PDF"
    document.save(path)
    return str(path)


def test_an_extract_job_runs_through_the_sdk_and_returns_the_archive(pdf_extract: Any, loader: AdobePDFExtractLoader, ruled_pdf: str) -> None:
    result = loader.load(ruled_pdf, loaded_elements=[{"text": "x"}], original_source="ignored.pdf")
    tables = [name for name in result if name.endswith(".csv")]
    assert len(tables) == 1 and result[tables[0]] == [["r0c0", "r0c1"], ["r1c0", "r1c1"], ["r2c0", "r2c1"]]
    assert [e["Text"] for e in result["structuredData.json"]["elements"] if "Text" in e][0] == "PERATURAN PRESIDEN"
    pngs = [name for name in result if name.endswith(".png")]
    assert any(name.startswith("figures/") for name in pngs) and any(name.startswith("tables/") for name in pngs)
    assert all(base64.b64decode(result[name]).startswith(b"\x89PNG") for name in pngs)
    state = pdf_extract.state
    assert [step for step in state.requests if step[1] in ("/token", "/assets", "/operation/extractpdf")] == [
        ("POST", "/token"), ("POST", "/assets"), ("POST", "/operation/extractpdf"),
    ]
    (job,) = state.jobs.values()
    assert job.params["elementsToExtract"] == ["text", "tables"]
    assert job.params["renditionsToExtract"] == ["tables", "figures"] and job.params["getCharBounds"] is True
    assert job.params["tableOutputFormat"] == "csv" and job.params["includeStyling"] is True
    assert state.uploads[job.asset_id] == Path(ruled_pdf).read_bytes()
    assert all(tunnel.endswith(".adobe.io:443") for tunnel in state.tunnels)


def test_refused_credentials_and_other_extensions_fail(pdf_extract: Any, ruled_pdf: str) -> None:
    with pytest.raises(ServiceApiException, match="Invalid client credentials"):
        AdobePDFExtractLoader(ADOBE_CLIENT_ID, "wrong").load(ruled_pdf)
    with pytest.raises(UnsupportedFileExtensionError, match="'docx'"):
        AdobePDFExtractLoader(ADOBE_CLIENT_ID, ADOBE_CLIENT_SECRET).load("letter.docx")
    assert pdf_extract.state.jobs == {}
