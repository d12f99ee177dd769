"""The chunker's memory on a long document stays a small multiple of the document's text."""

from __future__ import annotations

import gc
import random
import tracemalloc
from typing import Any

from kavo_ferrant.chunker.structured_element import StructuredElementChunker

WORDS = "setiap orang berhak atas pekerjaan serta penghidupan yang layak bagi kemanusiaan pasal ayat".split()
PEAK_PER_TEXT_BYTE = 5


def long_document(pages: int) -> list[dict[str, Any]]:
    """Per page a heading, ten paragraphs and, every fifth page, a small table."""
    rng = random.Random(3)
    metadata = {"source": "long.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
    elements = []
    for page in range(1, pages + 1):
        placed = {**metadata, "page_number": page, "coordinates": [72.0, 100.0, 520.0, 140.0]}
        elements.append({"text": f"Bagian {page}", "structure": "heading 2", "metadata": dict(placed)})
        for _ in range(10):
            text = " ".join(rng.choice(WORDS) for _ in range(rng.randint(60, 150)))
            elements.append({"text": text, "structure": "paragraph", "metadata": {**placed, "coordinates": [72.0, 1, 2, 3]}})
        if page % 5 == 0:
            rows = [["no", "item"], *[[str(n), rng.choice(WORDS)] for n in range(6)]]
            elements.append({"text": "table", "structure": "table", "metadata": {**placed, "raw_table": rows}})
    return elements


def test_peak_memory_is_a_small_multiple_of_the_text() -> None:
    """The input's records are made as the chunker reaches them and the chunk records go as
    their dicts are written, so neither the whole input nor the whole output stands twice."""
    elements = long_document(300)
    text_bytes = sum(len(element["text"].encode("utf-8")) for element in elements)
    chunker = StructuredElementChunker()
    chunker.chunk(elements[:50])  # imports and caches outside the measure
    gc.collect()
    tracemalloc.start()
    try:
        chunks = chunker.chunk(elements)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert len(chunks) > 300
    assert peak / text_bytes < PEAK_PER_TEXT_BYTE
