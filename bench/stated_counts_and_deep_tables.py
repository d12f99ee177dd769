"""What a count stated in a file costs, and what the depth of nested tables costs.

- A PPTX chart whose caches hold three points and state 10^3 or 10^8 of them: the loads take the
  same time (ratio of the two under 1.5), since rows come from the points held.
- Tables nested in the one cell of the table around them, a word in each cell: the nested HTML
  loader on 10 x the depth (30 to 300 tables) and the flat one (15 to 150, under its nesting
  limit) take under 15 x the time.
- A table in a cell whose inner tables each hold text before their first row, 10 x the depth.

Run: `.venv/bin/python bench/_run.py bench/stated_counts_and_deep_tables.py`.
"""

from __future__ import annotations

import re
import sys
import tempfile
import zipfile
from collections.abc import Callable
from pathlib import Path

import pptx
from _figures import best_of, growth, report
from pptx.chart.data import CategoryChartData
from pptx.enum.chart import XL_CHART_TYPE
from pptx.util import Inches

from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.pptx import PythonPPTXLoader

BENCHMARK = "stated_counts_and_deep_tables"
SAME_COST = 1.5
_POINT_COUNT = re.compile(rb'<c:ptCount val="3"/>')


def chart_deck(path: Path, stated: int) -> str:
    """A deck of one bar chart holding three points, its caches stating `stated`."""
    presentation = pptx.Presentation()
    slide = presentation.slides.add_slide(presentation.slide_layouts[6])
    data = CategoryChartData()
    data.categories = ["2022", "2023", "2024"]
    data.add_series("Revenue", [4, 2.5, 7])
    slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, 0, 0, Inches(4), Inches(3), data)
    presentation.save(str(path))
    with zipfile.ZipFile(path) as archive:
        members = [(info.filename, archive.read(info)) for info in archive.infolist()]
    count = f'<c:ptCount val="{stated}"/>'.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data_bytes in members:
            archive.writestr(name, _POINT_COUNT.sub(count, data_bytes) if name.startswith("ppt/charts/") else data_bytes)
    return str(path)


def chart_cost(folder: Path) -> bool:
    loader = PythonPPTXLoader()
    timings = {}
    for stated in (10**3, 10**8):
        deck = chart_deck(folder / f"stated-{stated}.pptx", stated)
        [chart] = loader.load(deck)
        assert len(chart["metadata"]["raw_chart_table"]) == 4, chart["text"]
        timings[stated] = best_of(lambda deck=deck: loader.load(deck), 7)
    ratio = timings[10**8] / timings[10**3]
    print(f"== chart stating 10^3 points: {timings[10**3] * 1e3:.1f} ms, 10^8: {timings[10**8] * 1e3:.1f} ms, "
          f"{ratio:.2f} x (target <= {SAME_COST})")
    return report(BENCHMARK, "PPTX chart holding 3 points, stating 10^8 / stating 10^3", ratio, "<=", SAME_COST)


def nested_tables(depth: int, between: bool = False) -> str:
    markup = "end"
    for level in reversed(range(depth)):
        markup = f"<table>{f'between{level}' if between else ''}<tr><td>cell{level} {markup}</td></tr></table>"
    return f"<html><body>{markup}</body></html>"


def loading(loader: HTMLFlatLoader | HTMLNestedLoader, between: bool = False) -> Callable[[int], Callable[[], object]]:
    def make(depth: int) -> Callable[[], object]:
        page = nested_tables(depth, between)
        return lambda: loader.load(page)

    return make


def main() -> int:
    with tempfile.TemporaryDirectory() as folder:
        met = chart_cost(Path(folder))
    met &= growth(BENCHMARK, "HTMLNestedLoader, tables nested 30 deep", loading(HTMLNestedLoader()), 30)
    met &= growth(BENCHMARK, "HTMLNestedLoader, nested tables with text before their rows, 30 deep", loading(HTMLNestedLoader(), True), 30)
    met &= growth(BENCHMARK, "HTMLFlatLoader, tables nested 15 deep", loading(HTMLFlatLoader()), 15)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
