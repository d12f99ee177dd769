from __future__ import annotations

import random

import pandas as pd
import pytest
from tabulate import tabulate

from kavo_ferrant.utils.table_utils import TableTextTooLongError, frame_to_markdown, markdown_pipe_table

# Cells a pipe table can hold as they are; number-like ones must keep their digits.
PLAIN_CELLS = ["", " ", "Nama", " padded ", "007", "1.50", "1e5", "-", "True", "nan", "x" * 14, "日本", "Pengesahan—"]


def random_grids(seed: int, count: int) -> list[list[list[str]]]:
    rng = random.Random(seed)
    grids = []
    for _ in range(count):
        columns = rng.randint(1, 9)
        grids.append([[rng.choice(PLAIN_CELLS) for _ in range(columns)] for _ in range(rng.randint(1, 12))])
    return grids


def test_the_layout_is_pandas_markdown_with_every_cell_as_written() -> None:
    for grid in random_grids(3, 1500):
        as_text = list(range(1, len(grid[0]) + 1))
        assert markdown_pipe_table(grid) == pd.DataFrame(grid).to_markdown(disable_numparse=as_text), grid
        assert markdown_pipe_table(grid[1:], headers=grid[0], index=False) == tabulate(
            grid[1:], headers=grid[0], tablefmt="pipe", disable_numparse=True
        ), grid


@pytest.mark.parametrize(
    ("cell", "written"),
    [
        ("a|b", "a\\|b"),
        ("one\ntwo", "one<br>two"),
        ("one\r\ntwo", "one<br>two"),
        ("one\rtwo", "one<br>two"),
        ("  a | b\n", "a \\| b"),
        ("1.50", "1.50"),
        (None, ""),
        (7, "7"),
    ],
    ids=["pipe", "newline", "crlf", "carriage-return", "stripped-then-escaped", "number-like", "none", "not-text"],
)
def test_a_cell_never_breaks_its_row(cell: object, written: str) -> None:
    for headers in (None, ["label|x\ny"]):
        text = markdown_pipe_table([["left", cell], ["", "z"]], headers=headers)
        lines = text.split("\n")
        assert len(lines) == 4
        assert [line.replace("\\|", "").count("|") for line in lines] == [4] * 4
        assert lines[2].split(" | ")[2].rstrip(" |") == written
    assert text.split("\n")[0].split(" | ")[-1].rstrip(" |") == "label\\|x<br>y"


def test_short_rows_are_padded_and_degenerate_tables_keep_pandas_text() -> None:
    assert markdown_pipe_table([["a", "b"], ["c"]]) == markdown_pipe_table([["a", "b"], ["c", ""]])
    for frame in (pd.DataFrame([]), pd.DataFrame([], columns=["x", "y"]), pd.DataFrame([[], []])):
        assert frame_to_markdown(frame) == frame.to_markdown()


def test_every_pipe_of_a_cell_is_escaped() -> None:
    assert markdown_pipe_table([["a|b|c", "x"]]).split("\n")[2] == "|  0 | a\\|b\\|c | x   |"


@pytest.mark.parametrize("rows", [99, 100, 101, 1000, 1001])
def test_the_index_column_is_as_wide_as_pandas_writes_it(rows: int) -> None:
    grid = [[f"r{n}", "x"] for n in range(rows)]
    text = markdown_pipe_table(grid)
    assert text == pd.DataFrame(grid).to_markdown()
    assert text.split("\n")[1].split("|")[1] == "-" * max(2, len(str(rows - 1))) + "-:"


@pytest.mark.parametrize(
    ("grid", "headers", "index"),
    [
        ([["a", "日本"], ["é", " x "]], None, True),
        ([["a|b", "one\ntwo"]], ["名前", "x"], False),
        ([["m" * 40]] * 30, None, True),
    ],
    ids=["wide-characters", "escaped-cells-and-labels", "one-text-in-many-rows"],
)
def test_a_table_within_its_character_budget_is_written_and_one_character_over_is_refused(grid, headers, index) -> None:
    text = markdown_pipe_table(grid, headers=headers, index=index)

    assert markdown_pipe_table(grid, headers=headers, index=index, max_characters=len(text)) == text
    with pytest.raises(TableTextTooLongError) as raised:
        markdown_pipe_table(grid, headers=headers, index=index, max_characters=len(text) - 1)
    assert (raised.value.length, raised.value.limit) == (len(text), len(text) - 1)
