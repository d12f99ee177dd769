"""The data and text loaders against the readers they wrap, one run each, with ratios to floors
measured in the same run: PandasLoader on a 50 MB CSV, WaylineJSONLoader on 100,000 records,
TXTLoader on a 50 MB text file and GoogleDocsJSONLoader on a generated 20 MB document."""

from __future__ import annotations

import csv
import gc
import json
import random
import subprocess
import sys
import tempfile
import time
import tracemalloc
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pandas as pd

from kavo_ferrant.loader.csv import PandasLoader
from kavo_ferrant.loader.google import GoogleDocsJSONLoader
from kavo_ferrant.loader.json import WaylineJSONLoader
from kavo_ferrant.loader.json.record_table import first_seen_columns, normalize_value, record_text
from kavo_ferrant.loader.loader_utils import create_base_element_metadata
from kavo_ferrant.loader.txt import TXTLoader
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.table_utils import frame_to_markdown

MB = 1_000_000
WORDS = "data loader table record page chapter regulation article clause annex value field".split()


def timed(work: Callable[[], Any]) -> float:
    gc.collect()
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def peak_memory(work: Callable[[], Any]) -> int:
    gc.collect()
    tracemalloc.start()
    result = work()
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    del result
    return peak


def peak_rss_growth(function: Callable[[str], Any], path: Path) -> int:
    """Growth of the peak resident memory while `function(path)` runs in a fresh interpreter, so that
    the engine's own allocations count as well (Linux: the peak is reset after the imports)."""
    code = (
        "import sys; sys.path.insert(0, {folder!r}); import data_loaders as d; "
        "open('/proc/self/clear_refs', 'w').write('5'); before = d.status_kib('VmRSS'); d.{name}({path!r}); "
        "print(d.status_kib('VmHWM') - before)"
    ).format(folder=str(Path(__file__).parent), name=function.__name__, path=str(path))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return int(result.stdout) * 1024


def status_kib(field: str) -> int:
    with open("/proc/self/status", encoding="ascii") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":"))


def words(rng: random.Random, count: int) -> str:
    return " ".join(rng.choice(WORDS) for _ in range(count))


def report(name: str, elapsed: float, floor: float, target: float, floor_name: str) -> None:
    print(f"{name}: {elapsed:.2f} s, {floor_name} {floor:.2f} s, ratio {elapsed / floor:.2f} (target <= {target})")


def bench_csv(folder: Path) -> None:
    rng = random.Random(1)
    path = folder / "table.csv"
    with path.open("w", encoding="utf-8", newline="") as file:
        writer = csv.writer(file)
        writer.writerow([f"column {n}" for n in range(10)])
        while file.tell() < 50 * MB:
            writer.writerow([f"{words(rng, 2)}, {rng.randint(0, 999)}" if n % 3 == 0 else words(rng, 1) for n in range(10)])
    source = str(path)

    def csv_rows() -> list[list[str]]:
        with path.open(encoding="utf-8", newline="") as file:
            return list(csv.reader(file))

    def pandas_alone() -> str:
        frame = pd.read_csv(source, sep=",", encoding="utf-8", header=None, engine="python", na_filter=False, dtype=str)
        frame.to_numpy().tolist()
        return frame_to_markdown(frame)

    loader = PandasLoader()
    csv_time = timed(csv_rows)
    pandas_time = timed(pandas_alone)
    loader_time = timed(lambda: loader.load(source))
    report("PandasLoader, 50 MB CSV", loader_time, csv_time, 3, "csv module's read")
    print(f"  against pandas' Python reader + the Markdown table: {pandas_time:.2f} s, ratio {loader_time / pandas_time:.2f}")
    csv_peak = peak_memory(csv_rows)
    loader_peak = peak_memory(lambda: loader.load(source))
    print(f"  peak memory {loader_peak / MB:.0f} MB, csv module {csv_peak / MB:.0f} MB, "
          f"ratio {loader_peak / csv_peak:.2f} (target <= 2)")


def bench_wayline(folder: Path) -> None:
    rng = random.Random(2)
    records = [
        {"source_url": f"https://w/{n}", "title": words(rng, 6), "price": rng.randint(1, 10**6), "rating": rng.random(),
         "tags": [rng.choice(WORDS) for _ in range(3)], "in_stock": rng.random() < 0.5, "note": None}
        for n in range(100_000)
    ]
    path = folder / "export.json"
    path.write_text(json.dumps({"data": records, "metadata": {"page": 1}}, ensure_ascii=False), encoding="utf-8")
    source = str(path)

    def floor() -> list[dict]:
        with path.open(encoding="utf-8") as file:
            rows = json.load(file)["data"]
        columns = first_seen_columns(rows)
        base = create_base_element_metadata(source, "wayline")
        elements = []
        for row in rows:
            values = [normalize_value(row.get(column)) for column in columns]
            metadata = ElementMetadata(source=base.source, source_type=base.source_type,
                                       loaded_datetime=base.loaded_datetime, source_url=row.get("source_url"),
                                       raw_table=[columns, values])
            elements.append(Element(text=record_text(columns, values), structure="table", metadata=metadata))
        return Element.to_list_dict(elements)

    loader = WaylineJSONLoader()
    report("WaylineJSONLoader, 100,000 records", timed(lambda: loader.load(source)), timed(floor), 1.3,
           "json.load + records")


def bench_txt(folder: Path) -> None:
    rng = random.Random(3)
    path = folder / "text.txt"
    with path.open("w", encoding="utf-8") as file:
        while file.tell() < 50 * MB:
            file.write(words(rng, rng.randint(2, 20)) + "\n")
    source = str(path)

    def floor() -> list[dict]:
        metadata = create_base_element_metadata(source, "txt")
        with path.open(encoding="utf-8") as file:
            elements = [Element(text=line, structure="uncategorized", metadata=metadata) for line in file]
        return Element.to_list_dict(elements)

    loader = TXTLoader()
    report("TXTLoader, 50 MB text", timed(lambda: loader.load(source)), timed(floor), 1.3, "reading lines + records")


def docs_run(rng: random.Random, text: str, index: int) -> dict:
    return {"startIndex": index, "endIndex": index + len(text),
            "textRun": {"content": text, "textStyle": {"weightedFontFamily": {"fontFamily": "Arial", "weight": 400},
                                                       "fontSize": {"magnitude": 11, "unit": "PT"}}}}


def docs_paragraph(rng: random.Random, text: str, bullet: dict | None = None) -> dict:
    paragraph: dict[str, Any] = {
        "elements": [docs_run(rng, text + "\n", 1)],
        "paragraphStyle": {"namedStyleType": "NORMAL_TEXT", "direction": "LEFT_TO_RIGHT", "lineSpacing": 115},
    }
    if bullet:
        paragraph["bullet"] = bullet
    return {"startIndex": 1, "endIndex": 2, "paragraph": paragraph}


def docs_table(rng: random.Random) -> dict:
    def cell(text: str, **style: int) -> dict:
        return {"content": [docs_paragraph(rng, text)], "tableCellStyle": {"contentAlignment": "TOP", **style}}

    rows = [{"tableCells": [cell(words(rng, 2), columnSpan=2), cell("covered"), cell(words(rng, 2))],
             "tableRowStyle": {"tableHeader": True, "minRowHeight": {"unit": "PT"}}}]
    rows.append({"tableCells": [cell(words(rng, 3), rowSpan=2), cell(words(rng, 2)), cell(words(rng, 2))]})
    rows += [{"tableCells": [cell("covered")] + [cell(words(rng, 2)) for _ in range(2)]}]
    rows += [{"tableCells": [cell(words(rng, 2)) for _ in range(3)]} for _ in range(5)]
    return {"startIndex": 1, "endIndex": 2, "table": {"rows": len(rows), "columns": 3, "tableRows": rows}}


def google_document() -> dict:
    rng = random.Random(4)
    tabs = []
    for t in range(50):
        content: list[dict] = []
        for p in range(400):
            content.append(docs_paragraph(rng, words(rng, 52)))
            if p % 20 < 3:
                content.append(docs_paragraph(rng, words(rng, 12), {"listId": f"l{t}", "nestingLevel": p % 2}))
            if p % 40 == 0:
                content.append(docs_table(rng))
        lists = {f"l{t}": {"listProperties": {"nestingLevels": [{"glyphType": "DECIMAL"}, {"glyphSymbol": "●"}]}}}
        tabs.append({"tabProperties": {"tabId": f"t.{t}", "title": f"Tab {t}"},
                     "documentTab": {"body": {"content": content}, "lists": lists, "documentStyle": {}}})
    return {"title": "Generated", "documentId": "bench", "tabs": tabs}


def bench_google_docs(folder: Path) -> None:
    path = folder / "document.json"
    path.write_text(json.dumps(google_document(), ensure_ascii=False), encoding="utf-8")
    source = str(path)
    loader = GoogleDocsJSONLoader()
    expected = loader.load(source)

    def floor() -> list[dict]:
        document = json_load_file(source)
        elements = [
            Element(text=e["text"], structure=e["structure"], metadata=ElementMetadata(**e["metadata"])) for e in expected
        ]
        del document
        return Element.to_list_dict(elements)

    counts = {s: sum(e["structure"] == s for e in expected) for s in ("uncategorized", "table")}
    print(f"Google Docs document: {path.stat().st_size / MB:.1f} MB, {counts['uncategorized']} text and "
          f"{counts['table']} table elements")
    report("GoogleDocsJSONLoader", timed(lambda: loader.load(source)), timed(floor), 1.3, "json.load + records")
    json_peak = peak_rss_growth(json_load_file, path)
    loader_peak = peak_rss_growth(google_docs_load, path)
    print(f"  peak resident growth {loader_peak / MB:.0f} MB, json.load {json_peak / MB:.0f} MB, "
          f"ratio {loader_peak / json_peak:.2f} (target <= 1.5)")


def json_load_file(path: str) -> Any:
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def google_docs_load(path: str) -> list[dict]:
    return GoogleDocsJSONLoader().load(path)


def bench_pattern_padding(folder: Path) -> None:
    """A table one header field short with a pattern separator is widened in time linear in it."""
    from _figures import growth

    from kavo_ferrant.loader.csv import PandasLoader

    def make(rows: int) -> Callable[[], Any]:
        path = folder / f"pattern-{rows}.csv"
        path.write_text("a ; b\n" + "".join(f"{row} ;{row}; {row}\n" for row in range(rows)), encoding="utf-8")
        return lambda: PandasLoader().load(str(path), sep=r"\s*;\s*")

    growth("data_loaders", "PandasLoader, pattern separator, header one field short (10,000 rows)", make, 10_000, rounds=3)


def main() -> None:
    with tempfile.TemporaryDirectory() as folder:
        for bench in (bench_google_docs, bench_wayline, bench_txt, bench_csv, bench_pattern_padding):
            bench(Path(folder))


if __name__ == "__main__":
    main()
