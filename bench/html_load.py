"""HTML loaders against parsel's own walk of the same tree.

Three generated pages: a 300 KB article (headings, nested lists, spanned tables, images, links),
a 20 MB page of such articles and one container of 100,000 children. The floor is the walk a
loader cannot avoid: the `HtmlResponse` of the same text, every body node visited with
`:scope::text, :scope > *`, its name and attributes read, nothing else. Each loader's `load` is
timed once per page against that floor; the parsers' times and each step's peak memory (the
resident high-water mark, reset before the step) are printed beside them.

Then the memory bound: hostile pages (64,000 attributes on one tag, a table of 2,500 x 1,000 cells,
200,000 rows of `rowspan=0`) and table pages that load (20,000 cells of ordinary text; a 10 MB table
of 1,000 x 1,000 one-letter cells) are each loaded by both loaders in a fresh process from a file;
the growth of the resident high-water mark over the process after its imports is divided by the
page's size (target <= 20).

Figures of the table pages that load, on this machine, before and after table rows and cells were read
straight off the tree (the flat road keeps them as plain lists instead of one element per cell; the
span grid's slots cross from the engine as int64 bytes):

    page                        road     before              after
    400 x 50 cells (0.5 MB)     flat     0.74 s, 82.7 x      0.08 s, 20.4 x
    400 x 50 cells (0.5 MB)     nested   0.65 s, 24.0 x      0.09 s, 19.7 x
    1,000 x 1,000 cells (10 MB) flat     41.9 s, 190 x       3.3 s, 39.9 x
    1,000 x 1,000 cells (10 MB) nested   38.0 s, 55.2 x      4.0 s, 39.0 x

What stays is the response and its parsed tree (15 x the first page, 32 x the second, whose cells are
10 bytes of markup each: the tree costs about 270 bytes a cell) and the cell texts the table keeps.

First of all, a 0.7 MB page whose one tag of 80,000 attributes follows a comment that ends at once (`<!-->`,
`<!--->`, or one closed by `--!>`) must be refused faster than a page of short paragraphs of its size parses:
the markup scan once waited for the next `-->` and let the tag through to the parser, which took 68 s (flat)
and 112 s (nested) over it; it is now refused in about 2 ms.
"""

from __future__ import annotations

import gc
import subprocess
import sys
import tempfile
import textwrap
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

from _figures import best_of, report
from scrapy.http import HtmlResponse

from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.html.exception import HtmlLoadException
from kavo_ferrant.parser.html import HTMLFlatParser, HTMLNestedParser

TARGET = 2.0
CHILDREN = ":scope::text, :scope > *"


def _section(n: int) -> str:
    rows = "".join(
        f"<tr><td rowspan='2'>r{n}-{i}</td><td>{i * 3}</td><td colspan='2'>span {i}</td></tr><tr><td>x</td><td>y</td><td>z</td></tr>"
        for i in range(4)
    )
    return (
        f"<h2>Section {n}</h2>"
        f"<p>Intro {n} with <a href='/doc/{n}.html'>a link</a>, <b>bold</b> and <em>emphasis</em> words, "
        f"then <a href='/img/{n}'><img src='/img/{n}.png' alt='figure {n}'></a> an image.</p>"
        f"<ul><li>first point<ul><li>nested a</li><li>nested b</li></ul></li><li>second point</li></ul>"
        f"<ol>{''.join(f'<li>step {k} of section {n}</li>' for k in range(1, 11))}</ol>"
        f"<table><caption>Table {n}</caption><thead><tr><th>Name</th><th>Value</th><th>A</th><th>B</th></tr></thead>"
        f"<tbody>{rows}</tbody><tfoot><tr><td>Total</td><td>9</td><td></td><td></td></tr></tfoot></table>"
        f"<p>{'Closing words of the section. ' * 8}</p>"
    )


def _article(size: int) -> str:
    sections: list[str] = []
    total = 0
    while total < size:
        sections.append(_section(len(sections)))
        total += len(sections[-1])
    return "".join(sections)


def _page(body: str) -> str:
    return f"<html><head><title>Bench</title><meta name='description' content='d'></head><body>{body}</body></html>"


PAGES = {
    "article 300 KB": _page(_article(300_000)),
    "page 20 MB": _page(_article(20_000_000)),
    "container 100,000 children": _page("<div>" + "<span class='c'>item</span>" * 100_000 + "</div>"),
}


def parsel_walk(html: str) -> int:
    response = HtmlResponse(url="result", body=html, encoding="utf-8")
    stack: list[Any] = [response.css("body")[0]]
    visited = 0
    while stack:
        node = stack.pop()
        visited += 1
        if node.xpath("name()").get() is not None:
            node.attrib  # noqa: B018
            stack.extend(node.css(CHILDREN))
    return visited


def _reset_peak() -> int:
    Path("/proc/self/clear_refs").write_text("5")
    return _status("VmRSS")


def _status(field: str) -> int:
    for line in Path("/proc/self/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise KeyError(field)


def measure(step: Callable[[], Any]) -> tuple[float, int, Any]:
    gc.collect()
    before = _reset_peak()
    start = time.perf_counter()
    result = step()
    elapsed = time.perf_counter() - start
    return elapsed, _status("VmHWM") - before, result


MEMORY_TARGET = 20.0


def _hostile_pages() -> dict[str, str]:
    attributes = " ".join(f"data-a{i}='v'" for i in range(64_000))
    return {
        "64,000 attributes on one tag": _page(f"<p {attributes}>x</p>"),
        "table of 2,500 x 1,000 cells": _page("<table>" + ("<tr>" + "<td>c</td>" * 1000 + "</tr>") * 2_500 + "</table>"),
        "200,000 rows of rowspan=0": _page("<table>" + "<tr><td rowspan=0>x</td></tr>" * 200_000 + "</table>"),
        "table of 400 x 50 cells that loads": _page(
            "<table>" + "".join("<tr>" + "".join(f"<td>row {r} value {c}</td>" for c in range(50)) + "</tr>"
                                for r in range(400)) + "</table>"
        ),
        "table of 1,000 x 1,000 cells that loads": _page("<table>" + ("<tr>" + "<td>c</td>" * 1000 + "</tr>") * 1000 + "</table>"),
    }


_MEMORY_CHILD = textwrap.dedent(
    """
    import sys, time
    from pathlib import Path
    from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
    from kavo_ferrant.loader.html.exception import HtmlLoadException

    def status(field):
        for line in Path("/proc/self/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

    loader = {"flat": HTMLFlatLoader, "nested": HTMLNestedLoader}[sys.argv[2]]()
    loader.load("<html><body><table><tr><td>warm</td></tr></table></body></html>")
    Path("/proc/self/clear_refs").write_text("5")
    before = status("VmRSS")
    start = time.perf_counter()
    try:
        loader.load(sys.argv[1])
        outcome = "loaded"
    except HtmlLoadException:
        outcome = "refused"
    print(outcome, time.perf_counter() - start, status("VmHWM") - before)
    """
)


def memory_bound() -> bool:
    met = True
    with tempfile.TemporaryDirectory() as folder:
        for name, html in _hostile_pages().items():
            path = Path(folder) / "page.html"
            path.write_text(html, encoding="utf-8")
            size = path.stat().st_size
            for road in ("flat", "nested"):
                finished = subprocess.run(
                    [sys.executable, "-c", _MEMORY_CHILD, str(path), road],
                    capture_output=True, text=True, check=True, timeout=1800,
                )
                outcome, seconds, growth = finished.stdout.split()
                ratio = int(growth) / size
                print(
                    f"== {name} ({size / 1e6:.1f} MB), {road} road: {outcome} in {float(seconds):.2f} s,"
                    f" peak growth {int(growth) / 1e6:.0f} MB, {ratio:.1f} x the page (target <= {MEMORY_TARGET})"
                )
                met &= report("html_load", f"peak memory / page, {name}, {road}", ratio, "<=", MEMORY_TARGET)
    return met


COMMENT_TARGET = 1.0


def _attributes_after_comments() -> dict[str, str]:
    attributes = " ".join(f"a{i}=v" for i in range(80_000))
    return {
        opening: _page(f"{opening}<p {attributes}>x</p><p>after</p><!-- -->")
        for opening in ("<!-->", "<!--->", "<!-- x --!>")
    }


def comment_bound() -> bool:
    """A tag after a comment that ends at once is checked like any other: its 80,000 attributes are refused in less
    time than parsing a page of the same size made of short paragraphs."""
    met = True
    for opening, html in _attributes_after_comments().items():
        plain = _page("<p>a v</p>" * (len(html) // 10))
        floor, _, _ = measure(lambda plain=plain: HtmlResponse(url="result", body=plain, encoding="utf-8").css("p"))
        for loader in (HTMLFlatLoader(), HTMLNestedLoader()):
            def refuse(loader: Any = loader, html: str = html) -> str:
                try:
                    loader.load(html)
                except HtmlLoadException:
                    return "refused"
                return "loaded"

            elapsed, _, outcome = measure(refuse)
            ratio = elapsed / floor
            print(
                f"== {len(html) / 1e6:.2f} MB, 80,000 attributes after {opening!r}, {type(loader).__name__}: {outcome}"
                f" in {elapsed:.3f} s, {ratio:.3f} x parsing the plain page ({floor:.3f} s; target <= {COMMENT_TARGET})"
            )
            met &= outcome == "refused"
            met &= report("html_load", f"refusal / plain parse, attributes after {opening}, {type(loader).__name__}",
                          ratio, "<=", COMMENT_TARGET)
    return met


GROWTH_TARGET = 15


def _card_page(cards: int) -> str:
    """Cards of a picture and a title in links, a table of cells holding scripts and tables inside
    inner tables, text and attributes holding control characters, attributes whose name is no
    XML name (as a template leaves them), table rows holding a post outside their cells, words
    split by inline elements, rows outside any table and tables with a caption, loose cells and
    text outside their rows, `cards` of each."""
    card = "<li><a {{count}}='' href='/n{n}'><img src='p{n}.jpg'><span>Story\x07 {n}</span></a></li>"
    row = "<tr><td {{cell}}=''>Cell {n}<script>var slot = {n};</script><table><tr><td>a</td></tr><table><tr><td>b{n}</td></tr></table></table></td></tr>"
    return _page(
        "<ul>" + "".join(card.format(n=n) for n in range(cards)) + "</ul>"
        + "<table>" + "".join(row.format(n=n) for n in range(cards)) + "</table>"
        + "<table>" + "".join(f"<tr><div><p>Post {n}</p></div><td>c{n}</td></tr>" for n in range(cards)) + "</table>"
        + "".join(f"<p>Head<em>ing</em> {n}<span>a</span><span>b</span></p><div>Word<b>s</b> {n}</div>" for n in range(cards))
        + "".join(f"<tr><td>stray {n}</td><td>r<i>ow</i></td></tr>" for n in range(cards))
        + "".join(f"<table><caption>Cap {n}</caption>text {n}<td>loose</td><tr><td>c</td></tr></table>" for n in range(cards))
    )


def _glued_page(pieces: int) -> str:
    """One paragraph, one cell and one block of `pieces` inline elements with no blank between: each one run."""
    run = "<b>a</b><i>b</i>" * (pieces // 2)
    return _page(f"<p>{run}</p><table><tr><td>{run}</td></tr></table><div>{run}</div>")


def growth_bound() -> bool:
    """Link text beside pictures, unseen cell text, inner tables, characters XML cannot hold,
    attributes that are no XML name and content outside cells cost in proportion to the page: ten times the cards take under 15 times the time."""
    met = True
    for name, make, size in (("cards", _card_page, 2_000), ("glued inline pieces", _glued_page, 10_000)):
        for loader in (HTMLFlatLoader(), HTMLNestedLoader()):
            small, large = make(size), make(10 * size)
            small_time = best_of(lambda: loader.load(small), 3)
            large_time = best_of(lambda: loader.load(large), 3)
            ratio = large_time / small_time
            label = type(loader).__name__
            print(
                f"   {label}, {name}: {size:,} {small_time:.3f} s, {10 * size:,} {large_time:.3f} s,"
                f" x{ratio:.1f} (target < {GROWTH_TARGET})"
            )
            met &= report("html_load", f"{label}.load at 10x the {name} / at the {name}", ratio, "<", GROWTH_TARGET)
    return met


def main() -> int:
    met = comment_bound()
    met &= memory_bound()
    met &= growth_bound()
    for name, html in PAGES.items():
        floor, floor_memory, nodes = measure(lambda html=html: parsel_walk(html))
        print(f"== {name}: {len(html) / 1e6:.1f} MB, {nodes} nodes")
        print(f"   parsel walk (floor): {floor:.3f} s, peak {floor_memory / 1e6:.0f} MB")
        for loader, parser in ((HTMLFlatLoader(), HTMLFlatParser()), (HTMLNestedLoader(), HTMLNestedParser())):
            label = type(loader).__name__
            elapsed, memory, loaded = measure(lambda loader=loader, html=html: loader.load(html))
            parse_time, parse_memory, parsed = measure(lambda parser=parser, loaded=loaded: parser.parse(loaded))
            ratio = elapsed / floor
            print(
                f"   {label}.load: {elapsed:.3f} s, ratio {ratio:.2f} (target <= {TARGET}), peak {memory / 1e6:.0f} MB;"
                f" {type(parser).__name__}.parse: {parse_time:.3f} s, peak {parse_memory / 1e6:.0f} MB, {len(parsed)} elements"
            )
            met &= report("html_load", f"{label}.load / parsel walk, {name}", ratio, "<=", TARGET)
            del loaded, parsed
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
