from __future__ import annotations

import re
from typing import Any

import pytest

from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.loader import BaseLoader, PipelineLoader
from kavo_ferrant.loader.exception import VideoConversionError
from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.loader_utils import (
    create_base_element_metadata,
    trim_table_empty_cells,
    validate_file_extension,
)


class PdfLoader(BaseLoader):
    @validate_file_extension("PDF")
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
        """Loads a PDF."""
        return ("loaded", source, loaded_elements, kwargs)


class ScannedPdfLoader(PdfLoader):
    pass


class SheetLoader(BaseLoader):
    @validate_file_extension(["xlsx", "XLSM", "xlsx"])
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
        return source


def test_package_exports_contract_and_pipeline() -> None:
    import kavo_ferrant.loader as loader_package

    assert loader_package.__all__ == ["BaseLoader", "PipelineLoader"]
    assert loader_package.PipelineLoader is PipelineLoader


def test_contract_cannot_be_instantiated_without_load() -> None:
    class Incomplete(BaseLoader):
        pass

    with pytest.raises(TypeError):
        BaseLoader()  # type: ignore[abstract]
    with pytest.raises(TypeError):
        Incomplete()  # type: ignore[abstract]


@pytest.mark.parametrize(
    "source",
    ["report.pdf", "report.PDF", "report.Pdf", "/some/dir.v2/report.pdf"],
)
def test_accepted_extensions_ignore_letter_case(source: str) -> None:
    assert PdfLoader().load(source, [1], flag=True) == ("loaded", source, [1], {"flag": True})
    assert PdfLoader().load(source=source) == ("loaded", source, None, {})


@pytest.mark.parametrize(
    ("loader", "source", "message"),
    [
        pytest.param(PdfLoader(), "notes.TXT", "The file type 'txt' is not supported. Please use a file of type: pdf.", id="other-type"),
        pytest.param(PdfLoader(), "archive.tar.gz", "The file type 'gz' is not supported. Please use a file of type: pdf.", id="last-dot-only"),
        pytest.param(PdfLoader(), "README", "The file type 'readme' is not supported. Please use a file of type: pdf.", id="no-dot"),
        pytest.param(PdfLoader(), "dir.v2/README", "The file type 'v2/readme' is not supported. Please use a file of type: pdf.", id="dot-in-folder"),
        pytest.param(PdfLoader(), "https://x.org/a.pdf?download=1", "The file type 'pdf?download=1' is not supported. Please use a file of type: pdf.", id="query-string"),
        pytest.param(PdfLoader(), "trailing.", "The file type '' is not supported. Please use a file of type: pdf.", id="empty-extension"),
        pytest.param(PdfLoader(), "tab.\t", "The file type '\\t' is not supported. Please use a file of type: pdf.", id="escaped"),
        pytest.param(SheetLoader(), "book.csv", "The file type 'csv' is not supported. Please use a file of type: xlsx, xlsm, xlsx.", id="variants-in-order"),
    ],
)
def test_rejected_extensions_name_the_type_and_the_accepted_ones(loader: BaseLoader, source: str, message: str) -> None:
    with pytest.raises(UnsupportedFileExtensionError) as raised:
        loader.load(source)
    assert raised.value.message == message
    assert raised.value.code == "KAVO-XRN-UNSUPPORTED-FILE-EXTENSION"
    assert raised.value.debug_info["component"] == type(loader).__name__


def test_rejection_names_the_most_derived_class_and_keeps_the_wrapped_identity() -> None:
    with pytest.raises(UnsupportedFileExtensionError) as raised:
        ScannedPdfLoader().load("scan.png")
    assert raised.value.debug_info["component"] == "ScannedPdfLoader"
    assert PdfLoader.load.__name__ == "load"
    assert PdfLoader.load.__doc__ == "Loads a PDF."
    assert PdfLoader.load.__wrapped__.__qualname__ == "PdfLoader.load"


def test_variants_accept_each_entry() -> None:
    assert SheetLoader().load("a.XLSM") == "a.XLSM"
    assert SheetLoader().load("a.xlsx") == "a.xlsx"


@pytest.mark.parametrize("declared", [".pdf", "tar.gz"])
def test_entries_written_with_a_dot_match_nothing(declared: str) -> None:
    class Loader(BaseLoader):
        @validate_file_extension(declared)
        def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
            return source

    for source in ("a.pdf", "a.tar.gz"):
        with pytest.raises(UnsupportedFileExtensionError):
            Loader().load(source)


def test_missing_source_fails_before_the_loader_runs() -> None:
    with pytest.raises(KeyError, match="source"):
        PdfLoader().load()  # type: ignore[call-arg]


def test_base_metadata_records_an_existing_file_by_its_name(tmp_path) -> None:
    path = tmp_path / "folder" / "report.pdf"
    path.parent.mkdir()
    path.write_bytes(b"%PDF")
    metadata = create_base_element_metadata(str(path), "pdf")
    assert metadata.model_dump().keys() == {"source", "source_type", "loaded_datetime"}
    assert (metadata.source, metadata.source_type) == ("report.pdf", "pdf")
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", metadata.loaded_datetime)


@pytest.mark.parametrize(
    "source",
    ["https://example.org/report.pdf", "missing/report.pdf", "plain text content", "FOLDER"],
)
def test_base_metadata_keeps_other_sources(tmp_path, monkeypatch, source: str) -> None:
    monkeypatch.chdir(tmp_path)
    (tmp_path / "FOLDER").mkdir()
    assert create_base_element_metadata(source, "custom").source == source


@pytest.mark.parametrize(
    ("table", "trimmed"),
    [
        pytest.param([], [], id="empty"),
        pytest.param([["", " "], []], [], id="all-blank"),
        pytest.param([["a", "", "  "], ["", "", ""], ["b", "c"]], [["a", ""], ["b", "c"]], id="trailing-blanks"),
        pytest.param([["", " ", "x"], [" y ", "\t"]], [["", " ", "x"], [" y ", "", ""]], id="leading-blanks-and-spaces-kept"),
        pytest.param([["a", "\u3000\x1c\x85"]], [["a"]], id="python-white-space-is-blank"),
        pytest.param([["a", "\u200b"]], [["a", "\u200b"]], id="zero-width-space-is-text"),
    ],
)
def test_trim_table_empty_cells(table: list[list[str]], trimmed: list[list[str]]) -> None:
    original = [list(row) for row in table]
    result = trim_table_empty_cells(table)
    assert result == trimmed
    assert table == original
    assert all(result_row is not row for result_row in result for row in table)


def test_trim_rejects_cells_that_are_not_text() -> None:
    with pytest.raises(TypeError):
        trim_table_empty_cells([["a", None]])  # type: ignore[list-item]


def test_video_conversion_error_is_a_plain_error_with_its_message() -> None:
    error = VideoConversionError("clip.mp4", "no audio track")
    assert error.message == "Video to audio conversion failed for 'clip.mp4': no audio track"
    assert error.args == (error.message,)
    assert str(error) == error.message
    assert not isinstance(error, BaseFerrantError)
