"""The span grid engine against a plain transcription of the table rules, and its limits."""

from __future__ import annotations

import random
import re
import subprocess
import sys
import textwrap
from typing import Any

import pytest

from kavo_ferrant._native import tables as _engine
from kavo_ferrant.loader.html.utils import span_grid
from kavo_ferrant.loader.html.utils.span_grid import build_span_grid, parse_span


_LEADING_DIGITS = re.compile(r"[\t\n\f\r ]*([+-]?)([0-9]+)")


def _span(value: Any, limit: int) -> int:
    """A span value as browsers read it, written out plainly."""
    found = None if value is None else _LEADING_DIGITS.match(str(value))
    if found is None or (found.group(1) == "-" and int(found.group(2)) != 0):
        return 1
    return min(int(found.group(2)), limit)


def _rowspan(value: Any) -> int:
    return _span(value, 65534)


def _colspan(value: Any) -> int:
    return min(_span(value, 1000), span_grid.MAX_COLSPAN)


def reference_grid(rows: list[list[tuple[Any, Any]]]) -> tuple[list[int], dict[int, int]]:
    """Both loaders' table rules written out plainly: sizing, then filling with a running cell index."""
    n = len(rows)
    colcount = 0
    carried: list[int] = []
    for r, cells in enumerate(rows):
        need = sum(1 if _colspan(cs) == 0 else _colspan(cs) for _, cs in cells[:-1])
        colcount = max(colcount, need + (1 if cells else 0) + len(carried))
        carried += [n - r if _rowspan(rs) == 0 else _rowspan(rs) for rs, _ in cells]
        carried = [s - 1 for s in carried if s > 1]
    grid = [[-1] * colcount for _ in rows]
    rowspans: dict[int, int] = {}
    index = 0
    for r, cells in enumerate(rows):
        offset = 0
        for p, (rs_raw, cs_raw) in enumerate(cells):
            col = p + offset
            while rowspans.get(col, 0):
                offset += 1
                col += 1
            rs = _rowspan(rs_raw)
            rs = n - r if rs == 0 else rs
            rowspans[col] = rs
            cs = _colspan(cs_raw)
            cs = colcount - col if cs == 0 else cs
            offset += cs - 1
            for dr in range(min(rs, n - r)):
                for dc in range(cs):
                    if col + dc >= colcount:
                        break
                    grid[r + dr][col + dc] = index
                    rowspans[col + dc] = rs
            index += 1
        rowspans = {k: v - 1 for k, v in rowspans.items() if v > 1}
    return [slot for row in grid for slot in row], rowspans


SPAN_VALUES = [
    None, None, None, "1", "2", "3", "0", "-1", "-3", " 2 ", "+2", "2.5", "2px", "", "0x2", "1_000", "\uff12",
    "100000", "5000000",
]


def _generated_tables(count: int) -> list[list[list[tuple[Any, Any]]]]:
    rng = random.Random(20261215)
    return [
        [
            [(rng.choice(SPAN_VALUES), rng.choice(SPAN_VALUES)) for _ in range(rng.randint(0, 5))]
            for _ in range(rng.randint(0, 6))
        ]
        for _ in range(count)
    ]


def test_engine_agrees_with_the_plain_rules_on_generated_tables() -> None:
    for rows in _generated_tables(600):
        grid = build_span_grid(rows)
        assert (list(grid.slots), grid.rowspans) == reference_grid(rows), rows


@pytest.mark.parametrize(
    ("value", "column", "expected"),
    [
        (None, True, 1),
        ("3", True, 3),
        (" 4 ", True, 4),
        ("\t\n+5", True, 5),
        (7, True, 7),
        ("0", True, 0),
        ("-0", True, 0),
        ("2px", True, 2),
        ("2.0", True, 2),
        ("2.5", True, 2),
        ("0x2", True, 0),
        ("1_000", True, 1),
        ("", True, 1),
        ("x", True, 1),
        ("-1", True, 1),
        ("-2", False, 1),
        ("+-2", True, 1),
        ("\uff11\uff10", True, 1),
        ("\u00a02", True, 1),
        ("1001", True, 1000),
        ("99999999999999999999999", True, 1000),
        ("65535", False, 65534),
        ("1001", False, 1001),
    ],
    ids=repr,
)
def test_spans_read_as_browsers_do(value: Any, column: bool, expected: int) -> None:
    assert parse_span(value, column) == expected


def test_a_colspan_of_millions_counts_as_the_cap() -> None:
    grid = build_span_grid([[("1", "5000000"), (None, None)]])
    assert grid.width == span_grid.MAX_COLSPAN + 1


def test_spans_beyond_64_bits_are_bounded() -> None:
    grid = build_span_grid([[(str(10**30), str(-(10**30))), (None, None)], [(None, None)]])
    assert grid.width == 2


def test_a_grid_over_the_slot_budget_fails_like_a_bad_span(monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(span_grid, "MAX_GRID_SLOTS", 1000)
    with pytest.raises(ValueError, match="exceeds the budget of 1000 slots"):
        build_span_grid([[(None, "600"), (None, None)], [(None, None)]])


def test_a_huge_rowspan_visits_only_the_rows_of_the_grid() -> None:
    grid = build_span_grid([[("100000", None), (None, None)], [(None, None)], [(None, None)]])
    assert list(grid.slots) == [0, 1, 0, 2, 0, 3]


@pytest.mark.parametrize(
    ("call", "named"),
    [
        (lambda: _engine.build_span_grid([[(1, 1)]], -1, -1), "max_colspan -1"),
        (lambda: _engine.build_span_grid([[(1, 1)]], 1000, -1), "max_slots -1"),
        (lambda: _engine.build_span_grid([[(1, 1)]], 0, 10), "max_colspan 0"),
        (lambda: _engine.build_span_grid([[(2**62, 1)]], 1000, 10), f"rowspan {2**62}"),
        (lambda: _engine.build_span_grid([[(1, -(2**63)), (1, 1)]], 1000, 10), f"colspan {-(2**63)}"),
        (lambda: _engine.span_row_width([(1, 1)], 2**62, 1000), f"carried {2**62}"),
        (lambda: _engine.span_row_width([(1, 1)], 0, -5), "max_colspan -5"),
        (lambda: _engine.span_covered_slots(1, 1, 0, -(2**63), 1, 1), f"col {-(2**63)}"),
        (lambda: _engine.span_covered_slots(1, 1, 0, 0, 1, 2**63 - 1), f"colspan {2**63 - 1}"),
    ],
    ids=["negative-limits", "negative-slots", "zero-colspan-cap", "rowspan", "colspan", "carried", "row-width-cap",
         "column", "covered-colspan"],
)
def test_the_engine_refuses_values_out_of_bounds_naming_them(call: Any, named: str) -> None:
    with pytest.raises(ValueError, match=f"^{named} is "):
        call()


def test_rowspans_to_the_end_hit_the_budget_before_sizing_every_row() -> None:
    script = textwrap.dedent(
        """
        import resource
        from kavo_ferrant.loader.html.utils.span_grid import build_span_grid
        resource.setrlimit(resource.RLIMIT_CPU, (10, 10))
        try:
            build_span_grid([[("0", None)]] * 200_000)
        except ValueError as error:
            print(error)
        """
    )
    finished = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert finished.returncode == 0, finished.stderr[-2000:]
    assert "exceeds the budget of 2000000 slots" in finished.stdout
