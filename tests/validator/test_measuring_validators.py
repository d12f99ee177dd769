from __future__ import annotations

import io
import math
from collections.abc import Callable
from pathlib import Path

import pymupdf
import pytest

from pdf_shapes import (
    write_cyclic_page_tree,
    write_deep_page_tree,
    write_many_pages_stated_as_one,
    write_pages_beside_a_missing_kid,
    write_pages_beyond_the_walk,
    write_pages_with_stated_count,
    write_reference_loop,
)

from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.validator import (
    CharacterCountValidator,
    FileSizeValidator,
    MediaDurationValidator,
    PageCountValidator,
)
from kavo_ferrant.validator.model import ValidatorInput, ValidatorResult

CHUNK = CharacterCountValidator.CHUNK_SIZE_BYTES
CHARS_FAILURE = (
    "Maximum character limit exceeded. "
    "Maximum allowed character length is {character_count_max_character_length} characters."
)


def judge(validator: object, path: Path) -> tuple[ValidatorResult, int]:
    """The result and where the shared handle stands afterwards, after starting it mid-file."""
    with ValidatorInput.from_path(str(path)) as item:
        item.file.seek(min(1, item.size))
        result = validator.validate(item)  # type: ignore[attr-defined]
        return result, item.file.tell()


@pytest.mark.parametrize(
    ("factory", "text"),
    [
        (lambda: FileSizeValidator(0), "max_file_size must be greater than 0"),
        (lambda: FileSizeValidator(max_file_size=-1), "max_file_size must be greater than 0"),
        (lambda: MediaDurationValidator(0.0), "max_duration_seconds must be greater than 0"),
        (lambda: CharacterCountValidator(0), "max_character_length must be greater than 0"),
        (lambda: PageCountValidator(max_pages=0), "max_pages must be greater than 0"),
    ],
    ids=["size-0", "size-neg", "duration-0", "chars-0", "pages-0"],
)
def test_limits_must_be_positive(factory: Callable[[], object], text: str) -> None:
    with pytest.raises(ValueError, match=f"^{text}$"):
        factory()


@pytest.mark.parametrize("limit", [math.nan, math.inf, -math.inf], ids=["nan", "inf", "minus-inf"])
@pytest.mark.parametrize(
    ("validator_class", "setting"),
    [
        (FileSizeValidator, "max_file_size"),
        (MediaDurationValidator, "max_duration_seconds"),
        (CharacterCountValidator, "max_character_length"),
        (PageCountValidator, "max_pages"),
    ],
    ids=["size", "duration", "chars", "pages"],
)
def test_limits_that_no_count_can_pass_are_refused(validator_class: type, setting: str, limit: float) -> None:
    with pytest.raises(ValueError, match=f"^{setting} must be a finite number, not {limit!r}$"):
        validator_class(**{setting: limit})


def test_a_whole_number_limit_beyond_any_float_is_still_a_limit() -> None:
    item = ValidatorInput(name="a.pdf", extension="pdf", size=20 * 1024**2, file=io.BytesIO(b""))
    assert FileSizeValidator(max_file_size=2**1100).validate(item).is_valid is True


def test_defaults() -> None:
    assert (FileSizeValidator().max_file_size, FileSizeValidator().stop_on_failure) == (
        10485760,
        True,
    )
    assert MediaDurationValidator().stop_on_failure is True
    assert (CharacterCountValidator().max_character_length, PageCountValidator().max_pages) == (
        500000,
        100,
    )
    assert not CharacterCountValidator().stop_on_failure
    assert not PageCountValidator().stop_on_failure


@pytest.mark.parametrize(
    ("size", "valid"), [(0, True), (10485760, True), (10485761, False)], ids=["0", "at", "over"]
)
def test_file_size_judges_the_size_field(size: int, valid: bool) -> None:
    item = ValidatorInput(name="a.bin", extension="bin", size=size, file=io.BytesIO(b""))
    result = FileSizeValidator().validate(item)
    assert result == ValidatorResult(
        is_valid=valid,
        source_validator="FileSizeValidator",
        message="" if valid else (
            "File size exceeded. Maximum allowed file size is {file_size_max_file_size} bytes."
        ),
        params={"file_size_input_file_size": size, "file_size_max_file_size": 10485760},
    )


THREE_BYTE = "\u20ac"  # the euro sign: three bytes in UTF-8


@pytest.mark.parametrize(
    ("content", "limit", "count", "valid"),
    [
        (b"", 500000, 0, True),
        # 43691 euro signs put one sequence across the first 131072-byte read boundary.
        ((THREE_BYTE * 43691).encode(), 43691, 43691, True),
        ((THREE_BYTE * 43692).encode(), 43691, 43692, False),
        ("\ufeffab".encode(), 3, 3, True),
        (b"a\r\nb", 3, 4, False),
        ("e\u0301".encode(), 2, 2, True),
        (b"x" * (CHUNK * 3), 10, CHUNK, False),
        # Bad bytes only after the chunk where the limit was passed are never read.
        (b"x" * CHUNK + b"\xe9t", 10, CHUNK, False),
    ],
    ids=["empty", "straddle-at", "straddle-over", "bom", "crlf", "combining", "cut-short",
         "bad-after-limit"],
)
def test_character_count(
    tmp_path: Path, content: bytes, limit: int, count: int, valid: bool
) -> None:
    path = tmp_path / "text.txt"
    path.write_bytes(content)
    result, position = judge(CharacterCountValidator(limit), path)
    assert result == ValidatorResult(
        is_valid=valid,
        source_validator="CharacterCountValidator",
        message="" if valid else CHARS_FAILURE,
        params={
            "character_count_input_character_count": count,
            "character_count_max_character_length": limit,
        },
    )
    assert position == 0


def test_character_count_default_limit_edge(tmp_path: Path) -> None:
    (tmp_path / "at.csv").write_bytes(b"a" * 500000)
    (tmp_path / "over.TSV").write_bytes(b"a" * 500001)
    assert judge(CharacterCountValidator(), tmp_path / "at.csv")[0].is_valid
    over, _ = judge(CharacterCountValidator(), tmp_path / "over.TSV")
    assert (over.is_valid, over.message) == (False, CHARS_FAILURE)


@pytest.mark.parametrize(
    "content",
    [b"caf\xe9 ok", b"x" * (CHUNK - 1) + "\u20ac".encode()[:2]],
    ids=["latin-1-letter", "truncated-sequence-at-end"],
)
def test_character_count_bad_utf8_before_the_limit_raises(tmp_path: Path, content: bytes) -> None:
    path = tmp_path / "bad.txt"
    path.write_bytes(content)
    with ValidatorInput.from_path(str(path)) as item, pytest.raises(UnicodeDecodeError):
        CharacterCountValidator().validate(item)


@pytest.mark.parametrize("extension", ["csv", "tsv", "psv", "ssv", "txt"])
def test_character_count_measures_text_types(tmp_path: Path, extension: str) -> None:
    path = tmp_path / f"a.{extension}"
    path.write_bytes(b"a,b\n")
    result, _ = judge(CharacterCountValidator(), path)
    assert result.params["character_count_input_character_count"] == 4


@pytest.mark.parametrize(
    ("validator", "extension", "text"),
    [
        (CharacterCountValidator(), "json", "Character length validation is not supported for file type: json"),
        (CharacterCountValidator(), "TXT", "Character length validation is not supported for file type: TXT"),
        (CharacterCountValidator(), "", "Character length validation is not supported for file type: "),
        (PageCountValidator(), "docx", "Page count validation is not supported for file type: docx"),
    ],
    ids=["json", "upper-txt", "empty", "docx"],
)
def test_unmeasurable_types_raise_and_rewind(validator: object, extension: str, text: str) -> None:
    item = ValidatorInput(name="a", extension=extension, size=3, file=io.BytesIO(b"abc"))
    item.file.seek(2)
    with pytest.raises(NotImplementedError) as raised:
        validator.validate(item)  # type: ignore[attr-defined]
    assert str(raised.value) == text
    assert item.file.tell() == 0


def test_applicable_extensions_skip_other_types() -> None:
    item = ValidatorInput(name="a.json", extension="json", size=3, file=io.BytesIO(b"abc"))
    result = CharacterCountValidator(applicable_extensions=["csv", "txt"]).validate(item)
    assert result == ValidatorResult(is_valid=True, source_validator="CharacterCountValidator")


@pytest.mark.parametrize(("pages", "valid"), [(100, True), (101, False)])
def test_page_count_on_real_pdfs(make_pdf: Callable[[int], Path], pages: int, valid: bool) -> None:
    result, position = judge(PageCountValidator(), make_pdf(pages))
    assert result == ValidatorResult(
        is_valid=valid,
        source_validator="PageCountValidator",
        message="" if valid else (
            "Maximum number of pages exceeded. Maximum allowed number of pages is {page_count_max_pages}."
        ),
        params={"page_count_input_page_count": pages, "page_count_max_pages": 100},
    )
    assert position == 0


@pytest.mark.parametrize(
    ("write", "max_pages", "counted", "valid"),
    [
        pytest.param(lambda path: write_pages_with_stated_count(path, ["a", "b", "c"], 1), 2, 3, False, id="three-pages-stated-as-one"),
        pytest.param(lambda path: write_pages_with_stated_count(path, ["a", "b", "c"], 1), 3, 3, True, id="three-pages-stated-as-one-at-the-limit"),
        pytest.param(lambda path: write_pages_with_stated_count(path, ["a", "b"], 9), 5, 9, False, id="stated-count-above-the-pages"),
        pytest.param(lambda path: write_many_pages_stated_as_one(path, 100_000), 100, 101, False, id="100000-pages-stated-as-one"),
        pytest.param(lambda path: write_deep_page_tree(path, 20_000), 1, 1, True, id="page-20000-levels-deep"),
        pytest.param(write_cyclic_page_tree, 1, 2, False, id="cyclic-tree"),
        pytest.param(write_pages_beside_a_missing_kid, 2, 3, False, id="kid-missing-from-the-file"),
        pytest.param(lambda path: write_pages_beyond_the_walk(path, 50, "indirect-kids"), 10, 11, False, id="kids-array-held-by-an-object"),
        pytest.param(lambda path: write_pages_beyond_the_walk(path, 50, "indirect-kids"), 50, 50, True, id="kids-array-held-by-an-object-at-the-limit"),
        pytest.param(lambda path: write_pages_beyond_the_walk(path, 50, "lower-case-type"), 10, 11, False, id="leaves-typed-in-lower-case"),
        pytest.param(lambda path: write_pages_beyond_the_walk(path, 50, "lower-case-type"), 50, 50, True, id="leaves-typed-in-lower-case-at-the-limit"),
        pytest.param(lambda path: write_pages_beyond_the_walk(path, 20_000, "outside-the-tree"), 100, 101, False, id="20000-pages-outside-the-tree"),
        pytest.param(lambda path: write_pages_beyond_the_walk(path, 50, "outside-the-tree"), 50, 50, True, id="pages-outside-the-tree-at-the-limit"),
    ],
)
def test_page_count_counts_the_pages_that_the_loaders_walk(
    tmp_path: Path, write: Callable[[Path], Path], max_pages: int, counted: int, valid: bool
) -> None:
    result, position = judge(PageCountValidator(max_pages=max_pages), write(tmp_path / "tree.pdf"))
    assert (result.is_valid, result.params["page_count_input_page_count"], position) == (valid, counted, 0)


def test_page_count_refuses_kids_that_lead_back_to_themselves(tmp_path: Path) -> None:
    # MuPDF counts the one page object; the loaders' walk would follow the reference for ever.
    with ValidatorInput.from_path(str(write_reference_loop(tmp_path / "loop.pdf", "kids"))) as item:
        with pytest.raises(UnreadablePDFError, match=r"loop\.pdf.*a reference loop at object 7"):
            PageCountValidator().validate(item)


def test_page_count_passes_pymupdf_errors(tmp_path: Path) -> None:
    (tmp_path / "broken.pdf").write_bytes(b"not a pdf at all")
    with ValidatorInput.from_path(str(tmp_path / "broken.pdf")) as item:
        with pytest.raises(pymupdf.FileDataError):
            PageCountValidator().validate(item)


@pytest.mark.parametrize(
    ("frames", "rate", "limit", "seconds", "valid"),
    [
        (8000, 8000, 1.0, 1.0, True),
        (8008, 8000, 1.0, 1.001, False),
        (16000, 8000, 1.5, 2.0, False),
    ],
    ids=["at-limit", "a-millisecond-over", "over"],
)
def test_media_duration_on_real_wav(
    make_wav: Callable[[int, int], Path],
    frames: int,
    rate: int,
    limit: float,
    seconds: float,
    valid: bool,
) -> None:
    result, position = judge(MediaDurationValidator(limit), make_wav(frames, rate))
    assert result == ValidatorResult(
        is_valid=valid,
        source_validator="MediaDurationValidator",
        message="" if valid else (
            "Media duration exceeded. Maximum allowed duration is "
            "{duration_max_duration_seconds} seconds."
        ),
        params={"duration_input_duration_seconds": seconds, "duration_max_duration_seconds": limit},
    )
    assert position == 1


def test_media_duration_of_a_file_without_duration(tmp_path: Path) -> None:
    (tmp_path / "notes.txt").write_bytes(b"no media here")
    with ValidatorInput.from_path(str(tmp_path / "notes.txt")) as item:
        with pytest.raises(ValueError, match="^No duration info found in file: notes.txt$"):
            MediaDurationValidator().validate(item)
    with ValidatorInput.from_path(str(tmp_path / "notes.txt")) as item:
        skipped = MediaDurationValidator(applicable_extensions=["mp3", "mp4"]).validate(item)
    assert skipped == ValidatorResult(is_valid=True, source_validator="MediaDurationValidator")
