"""StructuredElementChunker.chunk on a generated 1,000-page document, against the default
splitter's own split_text over the same marked text (the floor), measured in one run.

Targets: within 5 times the floor, and a peak memory within 5 times the text. The time spent in
the table chunker (the tables' rendering by pandas and tabulate) is printed beside."""

from __future__ import annotations

import gc
import random
import sys
import time
import tracemalloc

from _figures import report

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.model.element import Element

PAGES = 1000
TIME_TARGET = 5.0
MEMORY_TARGET = 5.0
WORDS = (
    "peraturan menteri tentang pelaksanaan ketentuan pasal ayat huruf angka bagian kesatu kedua "
    "the chunker splits marked text into pieces and maps every piece back to its elements"
).split()


def sentence(rng: random.Random) -> str:
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(8, 20))).capitalize() + "."


def page_elements(rng: random.Random, page: int) -> list[dict]:
    metadata = {"source": "generated.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}

    def element(text: str, structure: str, **extra) -> dict:
        placed = {"page_number": page, "coordinates": [72.0, 100.0, 520.0, 140.0], **extra}
        return {"text": text, "structure": structure, "metadata": {**metadata, **placed}}

    elements = [element(f"Chapter {page}", "heading 1")] if page % 10 == 1 else []
    elements.append(element(f"Section {page}", "heading 2"))
    for _ in range(rng.randint(7, 11)):
        elements.append(element(" ".join(sentence(rng) for _ in range(rng.randint(2, 5))), "paragraph"))
    if page % 5 == 0:
        rows = [["no", "item", "amount"], *[[str(n), sentence(rng)[:30], str(rng.randint(1, 10**6))] for n in range(12)]]
        text = "\n".join(" ".join(row) for row in rows)
        elements.append(element(text, "table", raw_table=rows, upper_table_caption=f"Table {page}"))
    return elements


def document() -> list[dict]:
    rng = random.Random(7)
    return [element for page in range(1, PAGES + 1) for element in page_elements(rng, page)]


def best_of(runs: int, work) -> float:
    best = float("inf")
    for _ in range(runs):
        gc.collect()
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def table_time(chunker: StructuredElementChunker, elements: list[dict]) -> float:
    tables = [[element] for element in elements if element["structure"] == "table"]
    return best_of(3, lambda: [chunker.table_chunker.chunk(table) for table in tables])


def main() -> int:
    elements = document()
    chunker = StructuredElementChunker()
    records = Element.from_list_dict(elements)
    marked_text = chunker._combine_elements_text_with_marking(records)
    text_size = sum(len(element["text"].encode("utf-8")) for element in elements)

    floor = best_of(3, lambda: chunker.text_splitter.split_text(marked_text))
    elapsed = best_of(3, lambda: chunker.chunk(elements))

    gc.collect()
    tracemalloc.start()
    chunks = chunker.chunk(elements)
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()

    print(f"document: {PAGES} pages, {len(elements)} elements, {text_size / 1e6:.2f} MB of text, {len(chunks)} chunks")
    print(f"floor (split_text of the marked text): {floor:.3f} s")
    print(f"StructuredElementChunker.chunk:        {elapsed:.3f} s")
    print(f"  of which the table chunker on the {sum(e['structure'] == 'table' for e in elements)} tables: "
          f"{table_time(chunker, elements):.3f} s")
    print(f"time ratio: {elapsed / floor:.2f} (target <= {TIME_TARGET})")
    print(f"peak memory of chunk: {peak / 1e6:.1f} MB, {peak / text_size:.2f} x the text (target <= {MEMORY_TARGET})")
    time_met = report("chunking", "chunk / split_text of the marked text", elapsed / floor, "<=", TIME_TARGET)
    memory_met = report("chunking", "peak memory of chunk / text size", peak / text_size, "<=", MEMORY_TARGET)
    return 0 if time_met and memory_met else 1


if __name__ == "__main__":
    sys.exit(main())
