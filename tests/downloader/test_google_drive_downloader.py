from __future__ import annotations

import logging
import re
from pathlib import Path
from typing import Any

import pytest
from connector_standin import DriveDoc, DriveFile, error_envelope

from kavo_ferrant.downloader.exceptions import IntegrationNotFoundError, InvalidInputError, RequestFailedError
from kavo_ferrant.downloader.google_drive_downloader import GoogleDriveDownloader
from kavo_ferrant.exceptions import UnexpectedError

FILE_ID = "1AbCdEfGhIjKlMnOpQrStUv_wx-yz"
KEY = "nexory-key-made-up-0b9a"
SECRET = "secret-made-up-ayu"
LOGGER = "kavo_ferrant.downloader.google_drive_downloader"


@pytest.fixture
def credentials(connector: Any) -> dict[str, str]:
    return {"api_base_url": connector.url, "api_key": KEY, "identifier": "ayu@example.id", "secret": SECRET}


@pytest.fixture
def downloader(credentials: dict[str, str]) -> GoogleDriveDownloader:
    return GoogleDriveDownloader(**credentials)


@pytest.mark.parametrize(
    ("source", "file_id"),
    [
        (f"https://drive.google.com/file/d/{FILE_ID}/view?usp=sharing", FILE_ID),
        (f"http://drive.google.com/open?id={FILE_ID}&x=1", FILE_ID),
        (f"https://drive.google.com/uc?id={FILE_ID}&export=download", FILE_ID),
        (f"https://docs.google.com/document/d/{FILE_ID}/edit", FILE_ID),
        (f"https://docs.google.com/spreadsheets/d/{FILE_ID}", FILE_ID),
        (f"https://docs.google.com/presentation/d/{FILE_ID}", FILE_ID),
        (f"https://docs.google.com/drawings/d/{FILE_ID}", FILE_ID),
        (f"see https://docs.google.com/document/d/docsid then https://drive.google.com/file/d/{FILE_ID}", FILE_ID),
        ("a" * 20, "a" * 20),
        ("a" * 20 + "\n", "a" * 20),
        ("a" * 19, None),
        (" " + "a" * 20, None),
        (f"https://drive.google.com/uc?export=download&id={FILE_ID}", None),
        (f"HTTPS://drive.google.com/file/d/{FILE_ID}", None),
        (f"https://Drive.Google.com/file/d/{FILE_ID}", None),
        (f"https://docs.google.com/forms/d/{FILE_ID}", None),
        (f"https://docs.google.com/u/0/document/d/{FILE_ID}", None),
    ],
)
def test_file_id_patterns(source: str, file_id: str | None) -> None:
    assert GoogleDriveDownloader()._extract_file_id_from_source(source) == file_id


@pytest.mark.parametrize(
    ("constructor", "call", "message"),
    [
        pytest.param(
            {"api_key": "k"}, None,
            "Google Drive downloader got only some Nexory credentials (missing api_base_url, identifier, secret).",
            id="partial-constructor",
        ),
        pytest.param(
            {}, {}, "Google Drive download is missing api_base_url, api_key, identifier, secret.", id="none-anywhere",
        ),
        pytest.param(
            {}, {"api_base_url": "u", "api_key": "k", "identifier": None},
            "Google Drive download is missing identifier, secret.", id="partial-call-without-defaults",
        ),
        pytest.param(
            "all", {"secret": "s"},
            "Google Drive download got only some Nexory credentials (missing api_base_url, api_key, identifier).",
            id="partial-call-with-defaults",
        ),
    ],
)
def test_credentials_come_all_or_none(
    credentials: dict, output: Path, constructor: Any, call: dict | None, message: str
) -> None:
    with pytest.raises(InvalidInputError) as raised:
        downloader = GoogleDriveDownloader(**(credentials if constructor == "all" else constructor))
        downloader.download("not an id", str(output), **call)
    assert raised.value.message.startswith(message)
    assert raised.value.debug_info["component"] == "GoogleDriveDownloader"
    assert not output.exists()


def test_per_call_credentials_win(connector: Any, credentials: dict, output: Path) -> None:
    connector.drive[FILE_ID] = DriveFile("report.pdf", b"%PDF-1.4 body")
    stale = GoogleDriveDownloader(connector.url, "stale-key", "bima@example.id", "wrong")
    (path,) = stale.download(FILE_ID, str(output), **credentials)
    assert Path(path).read_bytes() == b"%PDF-1.4 body"

    with pytest.raises(UnexpectedError):  # the constructor's wrong key reaches the service
        stale.download(FILE_ID, str(output))


def test_a_file_lands_under_a_random_prefix(connector: Any, downloader: Any, output: Path, caplog: Any) -> None:
    connector.drive[FILE_ID] = DriveFile("Laporan tahunan.pdf", b"%PDF-1.4 body")
    with caplog.at_level(logging.INFO, logger=LOGGER):
        (path,) = downloader.download(f"https://drive.google.com/file/d/{FILE_ID}/view", str(output))
    assert re.fullmatch(r"[0-9a-f]{8}_Laporan tahunan\.pdf", Path(path).name)
    assert Path(path).parent == output
    assert connector.actions == [{"id": FILE_ID}]
    assert caplog.records[0].getMessage().endswith("with export format: None")


@pytest.mark.parametrize(("export_format", "sent", "suffix"), [("", {}, ".pdf"), ("docx", {"export_format": "docx"}, ".docx")])
def test_google_docs_are_exported_per_format(
    connector: Any, downloader: Any, output: Path, export_format: str, sent: dict, suffix: str
) -> None:
    connector.drive[FILE_ID] = DriveDoc("Notulen", {"pdf": b"%PDF-1.4", "docx": b"PK\x03\x04docx"})
    (path,) = downloader.download(FILE_ID, str(output), export_format=export_format)
    assert connector.actions == [{"id": FILE_ID, **sent}]
    assert Path(path).name.endswith("_Notulen" + suffix)


@pytest.mark.parametrize(
    ("name", "kept"),
    [
        ("../../escape.pdf", "escape.pdf"),
        ("/etc/passwd", "passwd"),
        ("folder/sub/report.docx", "report.docx"),
        ("..\\..\\win.pdf", "win.pdf"),
        ("", FILE_ID),
        ("..", ".."),
    ],
)
def test_connector_names_keep_only_their_last_component(
    connector: Any, downloader: Any, tmp_path: Path, name: str, kept: str
) -> None:
    output = tmp_path / "a" / "out"
    connector.drive[FILE_ID] = DriveFile(name, b"body")
    (path,) = downloader.download(FILE_ID, str(output))
    assert Path(path).parent == output
    assert Path(path).name[9:] == kept
    assert [p.name for p in tmp_path.iterdir()] == ["a"]
    assert [p.name for p in (tmp_path / "a").iterdir()] == ["out"]


def test_a_long_name_is_cut_keeping_its_extension(connector: Any, downloader: Any, output: Path) -> None:
    connector.drive[FILE_ID] = DriveFile("Peraturan Menteri – " * 30 + ".pdf", b"body")
    (path,) = downloader.download(FILE_ID, str(output))
    name = Path(path).name
    assert len(name.encode()) <= 255 and name.endswith(".pdf")
    assert name[9:].startswith("Peraturan Menteri – Peraturan")
    assert Path(path).read_bytes() == b"body"


def test_several_items_in_order(connector: Any, downloader: Any, output: Path) -> None:
    connector.drive[FILE_ID] = [DriveFile("a.pdf", b"%PDF a"), DriveFile("b.bin", bytes(range(256)))]
    paths = downloader.download(FILE_ID, str(output))
    assert [Path(p).name[9:] for p in paths] == ["a.pdf", "b.bin"]
    assert Path(paths[1]).read_bytes() == bytes(range(256))


@pytest.mark.parametrize(
    ("second", "cause"),
    [
        (error_envelope("permission_denied", "No access"), "(permission_denied: No access)"),
        ({"error": "plain text"}, "(the connector returned {'error': 'plain text'})"),
        ({"error": {"message": "Gone"}}, "(Gone)"),
    ],
)
def test_an_error_item_removes_the_files_already_written(
    connector: Any, downloader: Any, output: Path, second: dict, cause: str
) -> None:
    connector.drive[FILE_ID] = [DriveFile("a.pdf", b"%PDF a"), second]
    with pytest.raises(RequestFailedError) as raised:
        downloader.download(FILE_ID, str(output))
    assert raised.value.message.startswith(f"Google Drive download failed for file ID '{FILE_ID}' {cause}. ")
    assert list(output.iterdir()) == []


def test_a_single_error_envelope_names_its_cause(connector: Any, downloader: Any, output: Path) -> None:
    with pytest.raises(RequestFailedError, match=r"\(not_found: File not found\)"):
        downloader.download(FILE_ID, str(output))
    assert output.exists()


def test_a_failed_write_leaves_no_file(
    connector: Any, downloader: Any, output: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    connector.drive[FILE_ID] = [DriveFile("a.pdf", b"%PDF a"), DriveFile("b.pdf", b"%PDF b")]
    real_open = open

    class HalfWritten:
        def __init__(self, path: str, mode: str) -> None:
            self.file = real_open(path, mode)

        def __enter__(self) -> Any:
            return self

        def __exit__(self, *exc: Any) -> None:
            self.file.close()

        def write(self, data: bytes) -> None:
            self.file.write(data[:2])
            raise OSError(28, "No space left on device")

    opened: list[str] = []

    def fake_open(path: str, mode: str = "r", *args: Any, **kwargs: Any) -> Any:
        opened.append(path)
        return HalfWritten(path, mode) if len(opened) == 2 else real_open(path, mode, *args, **kwargs)

    monkeypatch.setattr("builtins.open", fake_open)
    with pytest.raises(UnexpectedError):
        downloader.download(FILE_ID, str(output))
    monkeypatch.undo()
    assert list(output.iterdir()) == []


def test_no_items_keeps_the_folder(connector: Any, downloader: Any, output: Path) -> None:
    connector.drive[FILE_ID] = []
    with pytest.raises(RequestFailedError, match=r"\(no file was returned\)"):
        downloader.download(FILE_ID, str(output))
    assert output.exists() and list(output.iterdir()) == []


def test_a_user_without_drive_is_told_to_connect_it(connector: Any, credentials: dict, output: Path) -> None:
    other = {**credentials, "identifier": "bima@example.id", "secret": "secret-made-up-bima"}
    with pytest.raises(IntegrationNotFoundError, match="^Nexory user bima@example.id does not have Google Drive"):
        GoogleDriveDownloader().download(FILE_ID, str(output), **other)
    assert not output.exists()


def test_an_unknown_source_is_quoted(downloader: Any, output: Path) -> None:
    with pytest.raises(InvalidInputError, match=r"^'short' is not a valid Google Drive file link or file ID\. "):
        downloader.download("short", str(output))


def test_credentials_never_reach_logs_or_files(
    connector: Any, downloader: Any, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    connector.drive[FILE_ID] = [DriveFile("a.pdf", b"%PDF a"), error_envelope("denied", "No")]
    connector.drive["x" * 25] = DriveFile("ok.txt", b"text")
    with caplog.at_level(logging.DEBUG):
        (path,) = downloader.download("x" * 25, str(output))
        with pytest.raises(RequestFailedError) as raised:
            downloader.download(FILE_ID, str(output))
    for secret in (KEY, SECRET):
        assert secret not in caplog.text
        assert secret not in raised.value.message + repr(dict(raised.value.debug_info))
        assert secret.encode() not in Path(path).read_bytes()
