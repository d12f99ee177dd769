"""StructuredElementChunker.chunk on a generated 1,000-page document, against the default
splitter's own split_text over the same marked text (the floor), measured in one run.

Targets: within 5 times the floor, and a peak memory within 5 times the text. The time spent in
the table chunker (the tables' rendering by pandas and tabulate) is printed beside.

One long element of 1, 4 and 8 million characters is cut within 5 times split_text of its text,
so in time that grows with its length as split_text's does; with an overlap of one less than the
chunk size, 200,000 characters within 20 times split_text (there the chunks, one per word, are
the cost). Text of blanks, line breaks and dots only, where stripped pieces share a start, is cut
at chunk size 20 and overlap 19 within 20 times split_text at 80,000 and 800,000 characters, and the
chunker takes under 15 times as long on the ten times longer text."""

from __future__ import annotations

import gc
import random
import sys
import time
import tracemalloc

from _figures import report

from langchain_text_splitters import RecursiveCharacterTextSplitter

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


LONG_LENGTHS = (1_000_000, 4_000_000, 8_000_000)
LONG_TIME_TARGET = 5.0
WHOLE_OVERLAP_LENGTH = 200_000
WHOLE_OVERLAP_SIZES = (100, 1800)
WHOLE_OVERLAP_TARGET = 20.0
BLANK_LENGTHS = (80_000, 800_000)
BLANK_TARGET = 20.0
BLANK_GROWTH_TARGET = 15.0


def long_element(length: int) -> dict:
    rng = random.Random(3)
    text = " ".join(sentence(rng) for _ in range(length // 60))
    while len(text) < length:
        text += " " + sentence(rng)
    metadata = {"source": "generated.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
    return {"text": text[:length], "structure": "paragraph", "metadata": metadata}


def long_element_figures() -> bool:
    chunker = StructuredElementChunker()
    met = True
    for length in LONG_LENGTHS:
        element = long_element(length)
        floor = best_of(1, lambda: chunker.text_splitter.split_text(element["text"]))
        elapsed = best_of(1, lambda: chunker.chunk([element]))
        print(f"one element of {length:,} characters: chunk {elapsed:.3f} s, split_text {floor:.3f} s")
        met &= report("chunking", f"chunk / split_text, one element of {length:,} characters", elapsed / floor, "<=",
                      LONG_TIME_TARGET)
    element = long_element(WHOLE_OVERLAP_LENGTH)
    for size in WHOLE_OVERLAP_SIZES:
        splitter = RecursiveCharacterTextSplitter(chunk_size=size, chunk_overlap=size - 1)
        overlapping = StructuredElementChunker(text_splitter=splitter)
        floor = best_of(1, lambda: splitter.split_text(element["text"]))
        elapsed = best_of(1, lambda: overlapping.chunk([element]))
        print(f"overlap {size - 1} of size {size} on {WHOLE_OVERLAP_LENGTH:,} characters: chunk {elapsed:.3f} s, "
              f"split_text {floor:.3f} s")
        met &= report("chunking", f"chunk / split_text, overlap = size - 1 = {size - 1}", elapsed / floor, "<=",
                      WHOLE_OVERLAP_TARGET)
    splitter = RecursiveCharacterTextSplitter(chunk_size=20, chunk_overlap=19)
    blank_chunker = StructuredElementChunker(text_splitter=splitter)
    blank_times = []
    for length in BLANK_LENGTHS:
        rng = random.Random(5)
        element = {**long_element(0), "text": "".join(rng.choice("  \n.") for _ in range(length))}
        floor = best_of(1, lambda: splitter.split_text(element["text"]))
        elapsed = best_of(3, lambda: blank_chunker.chunk([element]))
        blank_times.append(elapsed)
        print(f"blanks and dots, {length:,} characters, overlap 19 of size 20: chunk {elapsed:.3f} s, "
              f"split_text {floor:.3f} s")
        met &= report("chunking", f"chunk / split_text, blanks and dots of {length:,} characters", elapsed / floor,
                      "<=", BLANK_TARGET)
    growth = blank_times[-1] / blank_times[0]
    print(f"blanks and dots, growth on 10 x the text: {growth:.1f} x (target < {BLANK_GROWTH_TARGET})")
    met &= report("chunking", "chunk growth on 10 x the text, blanks and dots", growth, "<", BLANK_GROWTH_TARGET)
    return met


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
    long_met = long_element_figures()
    return 0 if time_met and memory_met and long_met else 1


if __name__ == "__main__":
    sys.exit(main())
