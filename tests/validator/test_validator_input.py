from __future__ import annotations

from pathlib import Path

import pytest

from kavo_ferrant.validator.base_validator import BaseValidator
from kavo_ferrant.validator.model import ValidatorInput, ValidatorResult


class Touching(BaseValidator):
    """Records every input that reaches the concrete check."""

    def __init__(self, applicable_extensions: list[str] | None = None) -> None:
        super().__init__(False, applicable_extensions)
        self.seen: list[str] = []

    def _validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        self.seen.append(file_validation_input.name)
        return ValidatorResult(is_valid=False, source_validator="Touching", message="checked")


@pytest.mark.parametrize(
    ("relative", "extension"),
    [
        ("Report.PDF", "pdf"),
        ("archive.tar.gz", "gz"),
        ("README", ""),
        ("trailing.", ""),
        (".env", ""),
        ("v1.2/notes", ""),
    ],
    ids=["upper-case", "last-dot", "no-dot", "trailing-dot", "leading-dot", "dotted-folder"],
)
def test_from_path_reads_name_extension_and_size(
    tmp_path: Path, relative: str, extension: str
) -> None:
    path = tmp_path / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"abc")
    with ValidatorInput.from_path(str(path)) as item:
        assert (item.name, item.extension, item.size) == (path.name, extension, 3)
        assert item.file.name == str(path)
        assert item.file.read() == b"abc"
    assert item.file.closed


def test_content_type_comes_from_the_name(tmp_path: Path) -> None:
    (tmp_path / "a.pdf").write_bytes(b"not really a pdf")
    (tmp_path / "b.zzunknown").write_bytes(b"")
    with ValidatorInput.from_path(str(tmp_path / "a.pdf")) as pdf:
        assert pdf.content_type == "application/pdf"
    with ValidatorInput.from_path(str(tmp_path / "b.zzunknown")) as unknown:
        assert (unknown.content_type, unknown.size) == (None, 0)


def test_from_path_on_a_missing_file_or_a_folder_raises(tmp_path: Path) -> None:
    with pytest.raises(FileNotFoundError):
        ValidatorInput.from_path(str(tmp_path / "missing.txt"))
    with pytest.raises(IsADirectoryError):
        ValidatorInput.from_path(str(tmp_path))


def test_close_is_idempotent_and_the_context_keeps_the_block_error(tmp_path: Path) -> None:
    (tmp_path / "a.txt").write_bytes(b"x")
    item = ValidatorInput.from_path(str(tmp_path / "a.txt"))
    item.file.close()
    item.close()
    item.close()
    with pytest.raises(RuntimeError, match="inside"):
        with ValidatorInput.from_path(str(tmp_path / "a.txt")) as second:
            raise RuntimeError("inside")
    assert second.file.closed


@pytest.mark.parametrize(
    ("applicable", "file_name", "checked"),
    [
        (None, "a.json", True),
        ([], "a.json", True),
        (["pdf"], "Report.PDF", True),
        ([".pdf"], "Report.pdf", False),
        (["PDF"], "Report.pdf", False),
        (["pdf"], ".env", False),
        (["pdf"], "README", False),
    ],
    ids=["none", "empty", "lower-cased", "dotted-entry", "upper-entry", "leading-dot", "no-ext"],
)
def test_applicability_by_extension(
    tmp_path: Path,
    caplog: pytest.LogCaptureFixture,
    applicable: list[str] | None,
    file_name: str,
    checked: bool,
) -> None:
    (tmp_path / file_name).write_bytes(b"x")
    validator = Touching(applicable)
    caplog.set_level("DEBUG", logger="Touching")
    with ValidatorInput.from_path(str(tmp_path / file_name)) as item:
        item.file.seek(1)
        result = validator.validate(item)
        position = item.file.tell()
    if checked:
        assert validator.seen == [file_name]
        assert result.message == "checked"
        return
    assert validator.seen == []
    assert result == ValidatorResult(is_valid=True, source_validator="Touching")
    assert position == 1
    assert [r.getMessage() for r in caplog.records] == [
        f"Skipping validation for {item.extension} because it is not applicable."
    ]


def test_abstract_contract_and_fresh_params() -> None:
    class Unfinished(BaseValidator):
        pass

    with pytest.raises(TypeError):
        Unfinished()  # type: ignore[abstract]
    first = ValidatorResult(is_valid=True, source_validator="X")
    second = ValidatorResult(is_valid=True, source_validator="X")
    first.params["k"] = 1
    assert second.params == {}
