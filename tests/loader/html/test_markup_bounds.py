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


def _attributes_after_a_comment_that_ends_at_once() -> str:
    return _many_attributes().replace("<body>", "<body><!-->") + "<!-- -->"


def _spans_written_as_references() -> str:
    return "<html><body><table>" + "<tr><td colspan='&#49;000'>x<td>y" * 2_500 + "</table></body></html>"


HOSTILE = {
    "64000-attributes-on-one-tag": (_many_attributes, "over the limit of 1000 attributes per tag"),
    "table-of-2500-by-1000-cells": (_wide_table, "over the budget of 2000000 cells per table"),
    "200000-rows-of-rowspan-0": (_rowspans_to_the_end, "over the budget of 2000000 cells per table"),
    "64000-attributes-after-an-abrupt-comment": (
        _attributes_after_a_comment_that_ends_at_once,
        "over the limit of 1000 attributes per tag",
    ),
    "colspans-written-as-character-references": (
        _spans_written_as_references,
        "over the budget of 2000000 cells per table",
    ),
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
    **{
        f"table-markup-shown-as-text-in-{name}": (
            f"<{name.upper()}><table>" + "<tr><td>n</td></tr>" * 5000 + f"</table></{name}><p>kept</p>"
        )
        for name in ("textarea", "title", "xmp", "iframe", "noembed", "noframes")
    },
}


@pytest.mark.parametrize("loader", [HTMLFlatLoader, HTMLNestedLoader])
@pytest.mark.parametrize("body", PASSING.values(), ids=PASSING.keys())
def test_markup_that_only_looks_hostile_loads(loader: type, body: str, monkeypatch: pytest.MonkeyPatch) -> None:
    from kavo_ferrant.loader.html.utils import span_grid

    monkeypatch.setattr(span_grid, "MAX_GRID_SLOTS", 4000)
    loaded = loader().load(f"<html><body>{body}</body></html>")
    assert "kept" in str(loaded)


SPAN_VALUES = [
    "0", "1", "2", "3", "-1", " 2 ", "+2", "x", None, "", "2px", "2.0", "0x2", "1_000", "\uff12", "&#49;0",
    "&#x33", "&Tab;4", "&plus;2", "&NewLine;&#43;3", "&amp;2", "4&#48;", "65535",
]


def _random_table(rng: random.Random) -> str:
    rows = []
    for _ in range(rng.randint(1, 8)):
        cells = []
        for _ in range(rng.randint(0, 5)):
            spans = "".join(
                f" {name}='{value}'"
                for name in ("rowspan", "colspan")
                if (value := rng.choice(SPAN_VALUES)) is not None
            )
            cells.append(f"<{rng.choice(['td', 'th'])}{spans}>c</td>")
        rows.append("<tr>" + "".join(cells) + "</tr>")
    return "<table><tbody>" + "".join(rows) + "</tbody></table>"


def test_the_markup_scan_sizes_tables_as_both_roads_do() -> None:
    from kavo_ferrant._native import tables as engine
    from kavo_ferrant.loader.html.utils.span_grid import MAX_COLSPAN

    rng = random.Random(35)
    for _ in range(300):
        table = _random_table(rng)
        page = f"<html><body>{table}</body></html>"
        [nested] = [node for node in HTMLNestedLoader().load(page) if node.get("tag") == "table"]
        grid = nested["content"][0]["table_content"]
        rows, width = len(grid), len(grid[0]) if grid else 0
        flat = [e for e in HTMLFlatLoader().load(page) if e["structure"] == "table"]
        if width:
            assert [len(flat[0]["metadata"]["raw_table"][-1])] == [width], table
        slots = rows * width
        markup = page.encode()
        assert engine.find_markup_excess(markup, 100, MAX_COLSPAN, slots) is None, table
        if slots:
            assert engine.find_markup_excess(markup, 100, MAX_COLSPAN, slots - 1) is not None, table
