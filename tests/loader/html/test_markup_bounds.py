"""Small hostile pages are refused before parsing, in a child process held to a memory and CPU limit."""

from __future__ import annotations

import random
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader

_CHILD = textwrap.dedent(
    """
    import resource, sys
    from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
    from kavo_ferrant.loader.html.exception import HtmlLoadException

    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    resource.setrlimit(resource.RLIMIT_CPU, (20, 20))
    loader = {"flat": HTMLFlatLoader, "nested": HTMLNestedLoader}[sys.argv[2]]()
    try:
        loader.load(sys.argv[1])
    except HtmlLoadException as error:
        print(error.message)
    else:
        sys.exit("the page loaded")
    """
)


def _many_attributes() -> str:
    return "<html><body><p " + " ".join(f"data-a{i}='v'" for i in range(64_000)) + ">x</p></body></html>"


def _wide_table() -> str:
    return "<html><body><table>" + ("<tr>" + "<td>" * 1000) * 2_500 + "</table></body></html>"


def _rowspans_to_the_end() -> str:
    return "<html><body><table>" + "<tr><td rowspan=0>x</td></tr>" * 200_000 + "</table></body></html>"


HOSTILE = {
    "64000-attributes-on-one-tag": (_many_attributes, "over the limit of 1000 attributes per tag"),
    "table-of-2500-by-1000-cells": (_wide_table, "over the budget of 2000000 cells per table"),
    "200000-rows-of-rowspan-0": (_rowspans_to_the_end, "over the budget of 2000000 cells per table"),
}


@pytest.mark.parametrize("road", ["flat", "nested"])
@pytest.mark.parametrize(("build", "limit"), HOSTILE.values(), ids=HOSTILE.keys())
def test_a_hostile_page_is_refused_naming_the_file_and_the_limit(tmp_path: Path, build, limit: str, road: str) -> None:
    path = tmp_path / "hostile.html"
    path.write_text(build(), encoding="utf-8")
    finished = subprocess.run(
        [sys.executable, "-c", _CHILD, str(path), road], capture_output=True, text=True, timeout=300
    )
    assert finished.returncode == 0, finished.stderr[-2000:]
    assert str(path) in finished.stdout and limit in finished.stdout


PASSING = {
    "attributes-in-script-text": "<script>var s = '<p " + "a " * 5000 + ">';</script><p>kept</p>",
    "attributes-in-a-comment": "<!-- <p " + "a " * 5000 + "> --><p>kept</p>",
    "rows-of-nested-tables-count-for-their-own-table": (
        "<table><tr><td>kept</td><td><table>" + "<tr><td>n</td></tr>" * 3000 + "</table></td></tr></table>"
    ),
}


@pytest.mark.parametrize("loader", [HTMLFlatLoader, HTMLNestedLoader])
@pytest.mark.parametrize("body", PASSING.values(), ids=PASSING.keys())
def test_markup_that_only_looks_hostile_loads(loader: type, body: str, monkeypatch: pytest.MonkeyPatch) -> None:
    from kavo_ferrant.loader.html.utils import span_grid

    monkeypatch.setattr(span_grid, "MAX_GRID_SLOTS", 4000)
    loaded = loader().load(f"<html><body>{body}</body></html>")
    assert "kept" in str(loaded)


def _random_table(rng: random.Random) -> str:
    values = ["0", "1", "2", "3", "-1", " 2 ", "+2", "x", None]
    rows = []
    for _ in range(rng.randint(1, 8)):
        cells = []
        for _ in range(rng.randint(0, 5)):
            spans = "".join(
                f" {name}='{value}'" for name in ("rowspan", "colspan") if (value := rng.choice(values)) is not None
            )
            cells.append(f"<{rng.choice(['td', 'th'])}{spans}>c</td>")
        rows.append("<tr>" + "".join(cells) + "</tr>")
    return "<table><tbody>" + "".join(rows) + "</tbody></table>"


def test_the_markup_scan_sizes_tables_as_the_grid_does() -> None:
    from parsel import Selector

    from kavo_ferrant._native import tables as engine
    from kavo_ferrant.loader.html.utils.span_grid import MAX_COLSPAN
    from kavo_ferrant.loader.html.utils.table_utils import TableUtils

    rng = random.Random(35)
    for _ in range(300):
        table = _random_table(rng)
        utils = TableUtils(Selector(text=table).css("table")[0])
        try:
            slots = len(utils.extract_table()) * utils.colcount
        except ValueError:
            continue  # spans the grid cannot size: the table is dropped, whatever the scan says
        markup = table.encode()
        assert engine.find_markup_excess(markup, 100, MAX_COLSPAN, slots) is None, table
        if slots:
            assert engine.find_markup_excess(markup, 100, MAX_COLSPAN, slots - 1) is not None, table
