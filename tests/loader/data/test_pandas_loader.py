from __future__ import annotations

import codecs
import logging
import os
import subprocess
import sys
from pathlib import Path

import pandas as pd
import pytest

from kavo_ferrant.loader.csv import PandasLoader
from kavo_ferrant.loader.csv.pandas_loader import CSV_VARIANTS, MAX_COLUMNS
from kavo_ferrant.loader.loader_utils import MAX_TABLE_CELLS, MAX_TABLE_CHARACTERS, table_budget
from kavo_ferrant.loader.exceptions import TableTooLargeError, UnreadableDelimitedTextError, UnsupportedFileExtensionError


def write(tmp_path: Path, text: str, name: str) -> str:
    path = tmp_path / name
    path.write_text(text, encoding="utf-8")
    return str(path)


def test_variants() -> None:
    assert CSV_VARIANTS == ["csv", "tsv", "psv", "ssv"]


@pytest.mark.parametrize(
    ("name", "text"),
    [
        ("t.csv", "a,b\n1,2\n"),
        ("t.csv", "a;b\n1;2\n"),
        ("t.CSV", 'a,"b,c"\n1,2\n'),
        ("t.TSV", "a\tb\n1\t2\n"),
        ("t.psv", "a|b\n1|2\n"),
        ("t.ssv", "a b\n1 2\n"),
    ],
)
def test_separator_by_extension_or_sniffing(tmp_path: Path, name: str, text: str) -> None:
    [element] = PandasLoader().load(write(tmp_path, text, name), loaded_elements=[{"text": "old"}])
    assert element["structure"] == "table"
    assert element["metadata"]["source_type"] == "csv"
    assert list(element["metadata"]) == ["source", "source_type", "loaded_datetime", "raw_table"]
    assert element["metadata"]["raw_table"][1] == ["1", "2"]
    assert element["metadata"]["raw_table"][0][0] == "a"
    assert element["text"].splitlines()[0].replace(" ", "") == "||0|1|"


def test_header_row_and_cells_keep_their_written_form(tmp_path: Path) -> None:
    source = write(tmp_path, "code,price,value,missing\n007,1.50,1e5,NA\n,2.0,x,\n", "t.csv")
    [element] = PandasLoader().load(source, header=0)
    assert element["metadata"]["raw_table"] == [
        ["code", "price", "value", "missing"], ["007", "1.50", "1e5", "NA"], ["", "2.0", "x", ""]
    ]
    assert element["text"] == (
        "|    | code   | price   | value   | missing   |\n"
        "|---:|:-------|:--------|:--------|:----------|\n"
        "|  0 | 007    | 1.50    | 1e5     | NA        |\n"
        "|  1 |        | 2.0     | x       |           |"
    )


def test_a_header_without_rows_is_a_table_of_its_header(tmp_path: Path) -> None:
    [element] = PandasLoader().load(write(tmp_path, "code,price\n", "t.csv"), header=0)
    assert element["metadata"]["raw_table"] == [["code", "price"]]
    assert element["text"] == "| code   | price   |\n|--------|---------|"


def test_given_separator_wins_over_extension(tmp_path: Path) -> None:
    [element] = PandasLoader().load(write(tmp_path, "a;b\tc\n", "t.tsv"), sep=";")
    assert element["metadata"]["raw_table"] == [["a", "b\tc"]]


def test_undecidable_sample_falls_back_to_comma(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.DEBUG)
    [element] = PandasLoader().load(write(tmp_path, "alpha\nbeta\n", "t.csv"))
    assert element["metadata"]["raw_table"] == [["alpha"], ["beta"]]
    assert any(r.levelname == "WARNING" and r.getMessage().endswith(". Using default comma separator.") for r in caplog.records)


def test_empty_file_fails_in_the_reader(tmp_path: Path) -> None:
    with pytest.raises(Exception, match="No columns"):
        PandasLoader().load(write(tmp_path, "", "t.csv"))


def test_other_extension_is_refused(tmp_path: Path) -> None:
    with pytest.raises(UnsupportedFileExtensionError):
        PandasLoader().load(write(tmp_path, "a,b", "t.txt"))


@pytest.mark.parametrize(
    "text",
    [
        'a,"b,c",d\n1,"two\nlines","say ""hi"""\n',
        "a,,c\n,,\n1,2,3\n",
        "\ufeffa,b\n1,2\n",
        "a,b\r\n1,2\r\n\r\n3,4\r\n",
        " a , b \n1 ,2\n",
        'a,b\nx"y,z\n',
        "a;b\n1;2\n",
    ],
    ids=["quotes-and-embedded-newline", "empty-fields", "bom", "crlf-and-blank-line", "spaces", "stray-quote", "semicolon"],
)
def test_rows_are_read_as_pandas_python_reader_reads_them(tmp_path: Path, text: str) -> None:
    source = write(tmp_path, text, "t.csv")
    frame = pd.read_csv(source, sep=None if ";" in text else ",", engine="python", header=None, na_filter=False, dtype=str)

    [element] = PandasLoader().load(source)

    assert element["metadata"]["raw_table"] == frame.to_numpy().tolist()


def test_a_short_row_is_padded_with_empty_text(tmp_path: Path) -> None:
    [element] = PandasLoader().load(write(tmp_path, "a,b\n1\n", "t.csv"))
    assert element["metadata"]["raw_table"] == [["a", "b"], ["1", ""]]


def load_in_child(source: str, memory_bytes: int = 1 << 30) -> str:
    """Load `source` in a child interpreter whose address space is capped; its outcome as text."""
    code = f"""
import resource
resource.setrlimit(resource.RLIMIT_AS, ({memory_bytes}, {memory_bytes}))
from kavo_ferrant.loader.csv import PandasLoader
try:
    [element] = PandasLoader().load({source!r})
except Exception as error:
    print(type(error).__name__, error)
else:
    print("loaded", len(element["metadata"]["raw_table"]), len(element["metadata"]["raw_table"][0]))
"""
    environment = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=600, env=environment)
    assert result.returncode == 0, result.stderr[-2000:]
    return result.stdout.strip().splitlines()[-1]


@pytest.mark.parametrize(
    ("columns", "later_row_only", "outcome"),
    [
        (1_000_000, False, f"TableTooLargeError The delimited text file {{source!r}} has 1000000 columns, above the limit of {MAX_COLUMNS} columns"),
        (1_000_000, True, f"TableTooLargeError The delimited text file {{source!r}} has 1000000 columns, above the limit of {MAX_COLUMNS} columns"),
        (MAX_COLUMNS, False, f"loaded 2 {MAX_COLUMNS}"),
        (MAX_COLUMNS, True, f"loaded 2 {MAX_COLUMNS}"),
    ],
    ids=["million-columns", "million-columns-in-a-later-row", "at-the-limit", "at-the-limit-in-a-later-row"],
)
def test_a_file_of_very_many_columns_is_refused_before_the_reader_runs(
    tmp_path: Path, columns: int, later_row_only: bool, outcome: str
) -> None:
    row = ",".join(f"c{n}" for n in range(columns))
    source = write(tmp_path, f"{'a,b' if later_row_only else row}\n{row}\n", "wide.csv")

    assert load_in_child(source).startswith(outcome.format(source=source))


CAFE_ROWS = [["name", "price"], ["café", "1€"], ["naïve", "2"]]
CAFE_TEXT = "name,price\ncafé,1€\nnaïve,2\n"


@pytest.mark.parametrize(
    ("name", "data"),
    [
        ("t.csv", CAFE_TEXT.encode("cp1252")),
        ("t.csv", CAFE_TEXT.encode("utf-8")),
        ("t.csv", "\ufeff".encode() + CAFE_TEXT.encode("utf-8")),
        # Excel's "Unicode Text": UTF-16 little-endian with its mark, tabs between fields, CRLF lines.
        ("t.csv", CAFE_TEXT.replace(",", "\t").replace("\n", "\r\n").encode("utf-16")),
        ("t.csv", codecs.BOM_UTF16_BE + CAFE_TEXT.encode("utf-16-be")),
        ("t.tsv", CAFE_TEXT.replace(",", "\t").encode("utf-16")),
        ("t.csv", CAFE_TEXT.encode("utf-16-le")),
        ("t.csv", CAFE_TEXT.encode("utf-16-be")),
        ("t.tsv", CAFE_TEXT.replace(",", "\t").encode("utf-16-le")),
        ("t.csv", CAFE_TEXT.encode("utf-32-le")),
        ("t.csv", CAFE_TEXT.encode("utf-32-be")),
        ("t.csv", CAFE_TEXT.encode("utf-32")),
    ],
    ids=[
        "cp1252", "utf-8", "utf-8-with-mark", "excel-unicode-text", "utf-16-be-with-mark", "utf-16-tsv",
        "utf-16-le-without-mark", "utf-16-be-without-mark", "utf-16-tsv-without-mark", "utf-32-le-without-mark",
        "utf-32-be-without-mark", "utf-32-with-mark",
    ],
)
def test_a_file_without_a_given_encoding_is_read_in_its_own(tmp_path: Path, name: str, data: bytes) -> None:
    source = tmp_path / name
    source.write_bytes(data)

    [element] = PandasLoader().load(str(source))

    assert element["metadata"]["raw_table"] == CAFE_ROWS
    assert "café" in element["text"]


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
def test_utf_16_without_a_mark_is_read_when_every_row_holds_a_surrogate_pair(tmp_path: Path, encoding: str) -> None:
    # U+1F600's second half, DE00, puts a zero byte where ASCII text has none.
    rows = [["mood", "n"], *([f"😀 {word}", str(n)] for n, word in enumerate(["happy", "glad", "cheerful", "sunny"]))]
    source = tmp_path / "moods.csv"
    source.write_bytes("".join(",".join(row) + "\n" for row in rows).encode(encoding))

    [element] = PandasLoader().load(str(source))

    assert element["metadata"]["raw_table"] == rows


def test_a_given_encoding_is_honoured_as_given(tmp_path: Path) -> None:
    source = tmp_path / "t.csv"
    source.write_bytes(CAFE_TEXT.encode("utf-8"))

    [element] = PandasLoader().load(str(source), encoding="latin-1")

    assert element["metadata"]["raw_table"][1][0] == "cafÃ©"
    source.write_bytes(CAFE_TEXT.encode("cp1252"))
    with pytest.raises(UnicodeDecodeError):
        PandasLoader().load(str(source), encoding="utf-8")


@pytest.mark.parametrize(
    ("options", "expected"),
    [
        ({}, [["a", "b", "c", ""], ["1", "2", "", ""], ["3", "4", "5", "6"], ["7", "8", "9", ""]]),
        ({"header": 0}, [["a", "b", "c", "Unnamed: 3"], ["1", "2", "", ""], ["3", "4", "5", "6"], ["7", "8", "9", ""]]),
        ({"sep": ","}, [["a", "b", "c", ""], ["1", "2", "", ""], ["3", "4", "5", "6"], ["7", "8", "9", ""]]),
    ],
    ids=["no-header", "header-row", "given-separator"],
)
def test_a_row_wider_than_the_first_widens_the_table(tmp_path: Path, options: dict, expected: list[list[str]]) -> None:
    source = write(tmp_path, 'a,b,c\n1,2\n3,4,5,6\n\n7,"8",9\n', "t.csv")

    [element] = PandasLoader().load(source, **options)

    assert element["metadata"]["raw_table"] == expected
    assert element["text"].splitlines()[0].replace(" ", "") == ("||a|b|c|Unnamed:3|" if options.get("header") == 0 else "||0|1|2|3|")


@pytest.mark.parametrize(
    ("text", "options", "expected"),
    [
        ("a::b\n1::2::3\n4::5\n", {}, [["a", "b", ""], ["1", "2", "3"], ["4", "5", ""]]),
        ("a::b\n1::2::3\n4::5\n", {"header": 0}, [["a", "b", "Unnamed: 2"], ["1", "2", "3"], ["4", "5", ""]]),
        ("a::b::c\n1::2\n\n3::4::5\n", {}, [["a", "b", "c"], ["1", "2", ""], ["3", "4", "5"]]),
        ("a::b\r\n1::x\x0cy::3\r\n", {}, [["a", "b", ""], ["1", "x\x0cy", "3"]]),
        ("a ; b\n1;2 ;3\n4 ;5\n", {"sep": r"\s*;\s*"}, [["a", "b", ""], ["1", "2", "3"], ["4", "5", ""]]),
        ("a;b\n1 ; 2 ; 3\n", {"sep": r"\s*;\s*", "header": 0}, [["a", "b", "Unnamed: 2"], ["1", "2", "3"]]),
        # The file's first separator takes the line end: padding with it would cut the header row into records.
        ("a ;\n1 ; 2 ; 3 ; 4\n", {"sep": r"\s*;\s*"}, [["a", "", "", ""], ["1", "2", "3", "4"]]),
        (
            "a ;\r\n1 ; 2 ; 3 ; 4\r\n", {"sep": r"\s*;\s*", "header": 0},
            [["a", "Unnamed: 1", "Unnamed: 2", "Unnamed: 3"], ["1", "2", "3", "4"]],
        ),
    ],
    ids=[
        "header-one-field-short", "header-row-one-field-short", "later-record-short", "form-feed-inside-a-field",
        "pattern-header-one-field-short", "pattern-header-row-one-field-short",
        "first-separator-holds-the-line-end", "first-separator-holds-a-crlf-header-row",
    ],
)
def test_a_separator_of_several_characters_widens_the_table_too(
    tmp_path: Path, text: str, options: dict, expected: list[list[str]]
) -> None:
    [element] = PandasLoader().load(write(tmp_path, text, "t.csv"), **{"sep": "::", **options})

    assert element["metadata"]["raw_table"] == expected


def test_a_quote_left_open_fails_instead_of_swallowing_the_rest(tmp_path: Path) -> None:
    with pytest.raises(Exception, match="EOF inside string"):
        PandasLoader().load(write(tmp_path, 'a,b\n"x,y\n1,2\n', "t.csv"))


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        ("a,b\nfi\0ve,x\n", [["a", "b"], ["five", "x"]]),
        ('a,b\n"q\0r,s",x\n', [["a", "b"], ["qr,s", "x"]]),
        ("a,b\nfi\0ve,x,y\n", [["a", "b", ""], ["five", "x", "y"]]),
        # Empty cells that a tool wrote as one NUL each.
        ("a,b,c\n1,\0,\0\n\0,2,\0\n", [["a", "b", "c"], ["1", "", ""], ["", "2", ""]]),
    ],
    ids=["plain-field", "quoted-field", "record-wider-than-the-first", "nul-as-empty-cell"],
)
def test_a_nul_character_is_dropped_and_the_rest_of_its_field_kept(
    tmp_path: Path, text: str, expected: list[list[str]]
) -> None:
    [element] = PandasLoader().load(write(tmp_path, text, "nul.csv"))

    assert element["metadata"]["raw_table"] == expected
    assert expected[1][0] in element["text"]


def test_a_record_that_widens_every_other_is_refused_before_the_table_is_made(tmp_path: Path) -> None:
    """One record of 16,384 fields in a 30 KB file: the reader would widen all 7,000 records to it."""
    wide = ",".join("x" * 16_384)
    for name, text in (("first.csv", wide + "\n" + "a,b\n" * 7000), ("later.csv", "a,b\n" * 7000 + wide + "\n")):
        source = write(tmp_path, text, name)

        outcome = load_in_child(source, 512 << 20)

        assert outcome.startswith(
            f"TableTooLargeError The delimited text file {source!r} makes a table of 7001 rows by 16384 columns, "
            f"114704384 cells, above the limit of {MAX_TABLE_CELLS} cells per table (max_table_cells)"
        ), outcome


def test_one_huge_quoted_field_is_refused_by_the_character_budget(tmp_path: Path) -> None:
    source = tmp_path / "field.csv"
    source.write_text('a,"' + "y" * (80 << 20) + '"\n1,2\n')

    outcome = load_in_child(str(source), 1536 << 20)

    assert outcome.startswith(f"TableTooLargeError The delimited text file {str(source)!r} would be written as "), outcome
    limit = table_budget({}, source.stat().st_size).characters
    assert f"above the limit of {limit} characters per table (max_table_characters)" in outcome


EDGE_CHARACTERS = len(pd.DataFrame([["a", "b", ""], ["1", "2", "3"]]).to_markdown())


@pytest.mark.parametrize(
    ("text", "setting", "exact"),
    [
        ("a,b\n1,2,3\n", "max_table_cells", 6),
        ("a,b\n1,2,3\n", "max_table_characters", EDGE_CHARACTERS),
        # Longer than the budget as a file, though not as a table: the padding is stripped.
        ("a" + " " * 500 + ',"b"\n1,2,\t\t3' + "\u3000" * 500 + "\n", "max_table_characters", EDGE_CHARACTERS),
    ],
    ids=["cells", "characters", "characters-of-a-file-longer-than-its-table"],
)
def test_a_file_exactly_at_a_budget_loads_and_one_over_is_refused(tmp_path: Path, text: str, setting: str, exact: int) -> None:
    source = write(tmp_path, text, "edge.csv")

    [element] = PandasLoader().load(source, **{setting: exact})
    assert [[cell.strip() for cell in row] for row in element["metadata"]["raw_table"]] == [["a", "b", ""], ["1", "2", "3"]]

    with pytest.raises(TableTooLargeError, match=rf"above the limit of {exact - 1} .*\({setting}\)") as raised:
        PandasLoader().load(source, **{setting: exact - 1})
    assert source in str(raised.value) and str(exact) in str(raised.value)


@pytest.mark.parametrize(
    ("text", "cause"),
    [('a,b\n"x,y\n1,2\n', "ParserError"), ("", "EmptyDataError")],
    ids=["quote-left-open", "empty-file"],
)
def test_an_unreadable_file_fails_with_the_loaders_error_naming_it(tmp_path: Path, text: str, cause: str) -> None:
    source = write(tmp_path, text, "bad.csv")

    with pytest.raises(UnreadableDelimitedTextError) as raised:
        PandasLoader().load(source)

    assert type(raised.value.__cause__).__name__ == cause
    assert source in str(raised.value)


@pytest.mark.parametrize(
    ("name", "text", "expected"),
    [
        ("t.csv", "a,b\n1,2,3\n4,5,6\n", [["a", "b", "Unnamed: 2"], ["1", "2", "3"], ["4", "5", "6"]]),
        ("t.tsv", "a\tb\n1\t2\t3\n", [["a", "b", "Unnamed: 2"], ["1", "2", "3"]]),
        ("t.csv", '"A","B"\n"x y","2","3"\n"z","5",\n', [["A", "B", "Unnamed: 2"], ["x y", "2", "3"], ["z", "5", ""]]),
    ],
    ids=["comma", "tab", "quoted-with-an-empty-last-field"],
)
def test_a_header_row_one_field_short_keeps_the_first_column(tmp_path: Path, name: str, text: str, expected: list[list[str]]) -> None:
    source = write(tmp_path, text, name)

    [element] = PandasLoader().load(source, header=0)

    assert element["metadata"]["raw_table"] == expected
    written = len(element["text"])
    assert PandasLoader().load(source, header=0, max_table_characters=written)[0]["text"] == element["text"]
    with pytest.raises(TableTooLargeError, match=rf"above the limit of {written - 1} characters"):
        PandasLoader().load(source, header=0, max_table_characters=written - 1)


def test_the_default_budgets_grow_with_the_file(tmp_path: Path, monkeypatch) -> None:
    """With the floors brought down, a file loads as far as its size justifies: a plain table
    passes at any size, while a cell that pads many rows, far more text than the file holds, is refused."""
    from kavo_ferrant.loader import loader_utils

    monkeypatch.setattr(loader_utils, "MAX_TABLE_CHARACTERS", 1_000)
    monkeypatch.setattr(loader_utils, "MAX_TABLE_CELLS", 100)
    plain = write(tmp_path, "name,count\n" + "".join(f"row {n},{n}\n" for n in range(2_000)), "plain.csv")
    padded = write(tmp_path, "k" * 1_000 + ",v\n" + "a,b\n" * 250, "padded.csv")

    [element] = PandasLoader().load(plain)
    assert len(element["metadata"]["raw_table"]) == 2_001 and len(element["text"]) > 1_000
    budget = table_budget({}, os.path.getsize(padded))
    with pytest.raises(TableTooLargeError, match=rf"above the limit of {budget.characters} characters"):
        PandasLoader().load(padded)
    assert budget.characters == 16 * os.path.getsize(padded)
