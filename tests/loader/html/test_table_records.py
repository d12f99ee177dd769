"""Large tables load in memory linear in the page; rows and cells read straight off the tree give what the walk gives."""

from __future__ import annotations

import json
import random
import re
import subprocess
import sys
import textwrap
from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.loader.html import HTMLFlatLoader
from kavo_ferrant.loader.html.exception import HtmlLoadException
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.utils import html_constants

GIVEN = {"source": "https://site.example/docs/page.html", "source_type": "html", "loaded_datetime": "2026-01-02 03:04:05"}

# The child measures its address space and processor time after a warm load, then allows the page
# this many times its size and twenty processor seconds more (the load takes about four): a table loads in
# time and memory linear in the page, and a quadratic walk would need minutes.
_MEMORY_CHILD = textwrap.dedent(
    """
    import math, resource, sys
    from pathlib import Path
    from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader

    loader = {"flat": HTMLFlatLoader, "nested": HTMLNestedLoader}[sys.argv[2]]()
    loader.load("<html><body><table><tr><td>warm</td></tr></table></body></html>")
    size = Path(sys.argv[1]).stat().st_size
    for line in Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmSize:"):
            used = int(line.split()[1]) * 1024
    limit = used + int(sys.argv[3]) * size
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    usage = resource.getrusage(resource.RUSAGE_SELF)
    seconds = math.ceil(usage.ru_utime + usage.ru_stime) + 20
    resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds))
    [*_, table] = loader.load(sys.argv[1])
    print(len(table["metadata"]["raw_table"]) if sys.argv[2] == "flat" else len(table["content"][0]["table_content"]))
    """
)


@pytest.mark.parametrize("road", ["flat", "nested"])
def test_a_large_table_loads_in_time_and_memory_linear_in_the_page(tmp_path: Path, road: str) -> None:
    rows = "".join("<tr>" + "".join(f"<td>row {r} value {c}</td>" for c in range(100)) + "</tr>" for r in range(2000))
    path = tmp_path / "table.html"
    path.write_text(f"<html><body><table>{rows}</table></body></html>", encoding="utf-8")
    finished = subprocess.run(
        [sys.executable, "-c", _MEMORY_CHILD, str(path), road, "40"], capture_output=True, text=True, timeout=600
    )
    assert finished.returncode == 0, finished.stderr[-2000:]
    # The flat table is headed by the generated column names.
    assert int(finished.stdout) == (2001 if road == "flat" else 2000)


def _words(rnd: random.Random) -> str:
    return rnd.choice(["alpha", " b  c ", "", "  ", "x|y", "dé", "007", "a\nb", "1.50"])


def _cell(rnd: random.Random, depth: int) -> str:
    roll = rnd.random()
    if roll < 0.55:
        return _words(rnd)
    if roll < 0.63:
        return f"<a href='/doc/{rnd.randint(0, 9)}.html'>{_words(rnd)}</a>"
    if roll < 0.70:
        return f"<img src='/img/{rnd.randint(0, 3)}.png' alt='i'>{_words(rnd)}"
    if roll < 0.76:
        return f"{_words(rnd)}<br>{_words(rnd)}"
    if roll < 0.81 and depth < 2:
        return _table(rnd, depth + 1)
    if roll < 0.86:
        return f"<ul><li>{_words(rnd)}</li></ul><p>{_words(rnd)}</p>"
    return f"<!-- note -->{_words(rnd)}"


def _attributes(rnd: random.Random) -> str:
    attributes = ""
    if rnd.random() < 0.2:
        attributes += f" rowspan='{rnd.choice(['0', '2', '3', ' 2 ', '-1', 'x'])}'"
    if rnd.random() < 0.2:
        attributes += f" colspan='{rnd.choice(['0', '2', '+3', '-1', ''])}'"
    if rnd.random() < 0.05:
        attributes += " class='ad-slot'"
    return attributes


def _row(rnd: random.Random, depth: int, columns: int) -> str:
    tags = ["th" if rnd.random() < 0.2 else "td" for _ in range(columns)]
    gap = rnd.choice(["", " ", "<!-- c -->", "\n"])
    return "<tr>" + gap.join(f"<{t}{_attributes(rnd)}>{_cell(rnd, depth)}</{t}>" for t in tags) + "</tr>"


def _table(rnd: random.Random, depth: int = 0) -> str:
    columns = rnd.randint(1, 5)

    def rows(count: int) -> str:
        return "".join(_row(rnd, depth, rnd.choice([columns, columns, columns + 1, max(1, columns - 1)])) for _ in range(count))

    caption = f"<caption>Cap {rnd.randint(0, 9)}</caption>" if rnd.random() < 0.3 else ""
    if rnd.random() < 0.4:
        body = f"<thead>{rows(rnd.randint(1, 2))}</thead><tbody>{rows(rnd.randint(0, 4))}</tbody><tfoot>{rows(1)}</tfoot>"
    else:
        body = rows(rnd.randint(0, 5))
    return f"<table>{caption}{body}</table>"


def _page(seed: int) -> str:
    rnd = random.Random(seed)
    parts = []
    for _ in range(rnd.randint(1, 3)):
        wrapper = rnd.choice(["{}", "<div>{}</div>", "<p>x {}</p>", "<ul><li>{}</li></ul>", "<a href='/w'>{}</a>"])
        parts.append(wrapper.format(_table(rnd)))
    # Rows and cells standing outside any table leave as elements of their own.
    if rnd.random() < 0.3:
        parts.append(f"<div>{_row(rnd, 2, 2)}</div><table><td>{_words(rnd)}</td><td>{_words(rnd)}</td></table>")
    return "<html><head><title>T</title></head><body>" + "".join(parts) + "</body></html>"


_TEXT_CELL = re.compile(r"<(td|th)([^>]*)>([^<]*)</\1>")


def _through_the_walk(html: str) -> str:
    """The same page with every text cell's text in a span: each cell and row is then walked node by node."""
    return _TEXT_CELL.sub(r"<\1\2><span>\3</span></\1>", html)


def _normalised(elements: list[dict[str, Any]]) -> str:
    text = json.dumps(elements, sort_keys=True, default=str)
    ids: dict[str, str] = {}
    return re.sub(r"image_[0-9a-f-]{36}", lambda found: ids.setdefault(found.group(0), f"image {len(ids)}"), text)


class _DropAds(RemovedComponents):
    def get_partial_class(self) -> list[str]:
        return ["ad-"]


def _load(html: str) -> str:
    return _normalised(HTMLFlatLoader().load(html, element_metadata=dict(GIVEN), removed_components=_DropAds()))


def test_generated_tables_load_as_the_walk_of_every_node_gives_them() -> None:
    direct = 0
    for seed in range(400):
        html = _page(seed)
        walked = _through_the_walk(html)
        direct += html != walked
        assert _load(html) == _load(walked), html
    assert direct > 300


@pytest.mark.parametrize("limit", range(4, 9))
def test_a_table_at_the_nesting_limit_fails_as_the_walk_would(monkeypatch: pytest.MonkeyPatch, limit: int) -> None:
    monkeypatch.setattr(html_constants, "MAX_NESTING_DEPTH", limit)

    def outcome(html: str) -> str:
        try:
            return _load(html)
        except HtmlLoadException as error:
            return re.sub("<(span|td)>", "<cell>", str(error))

    body = "<div>" * 2 + "<table><tr><td>a</td><td>b</td></tr></table>" + "</div>" * 2
    # A comment before the text keeps the cell a container of the walk, at the same depth.
    walked = body.replace("<td>", "<td><!-- c -->")
    assert outcome(f"<html><body>{body}</body></html>") == outcome(f"<html><body>{walked}</body></html>")
