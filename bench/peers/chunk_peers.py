"""StructuredElementChunker against the chunkers users pick instead, on the same texts.

- unstructured's `chunk_by_title` on unstructured elements built from the same parsed elements
  (the chunker's default exclusions applied to both), with the same size and overlap; target: the
  chunker takes at most 0.7 of its time, on the four sample regulations and on the generated
  1,000-page document of bench/chunking.py;
- LangChain's `RecursiveCharacterTextSplitter` with the chunker's default settings over one
  document per file (the kept elements' texts joined), for scale.
Runs in the environment that `make bench` builds for the peers; each figure is the best of several.
"""

from __future__ import annotations

import statistics
import sys
from collections.abc import Callable
from pathlib import Path
from typing import Any

BENCH = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(BENCH))

import chunking  # noqa: E402  (bench/chunking.py: the generated document)
from _figures import best_of, report  # noqa: E402
from langchain_text_splitters import RecursiveCharacterTextSplitter  # noqa: E402
from unstructured.chunking.title import chunk_by_title  # noqa: E402
from unstructured.documents.elements import ElementMetadata, NarrativeText, Table, Text, Title  # noqa: E402

from kavo_ferrant.chunker.structured_element import StructuredElementChunker  # noqa: E402
from kavo_ferrant.chunker.structured_element.structured_element_chunker import _DEFAULT_EXCLUDED_STRUCTURES  # noqa: E402
from kavo_ferrant.loader.pdf import PyMuPDFLoader  # noqa: E402
from kavo_ferrant.parser.document import PDFParser  # noqa: E402

SAMPLES = sorted((BENCH.parent / "tests" / "fixtures" / "regulations").glob("*.pdf"))
ROUNDS = 5
TARGET = 0.7
CHUNK_SIZE, CHUNK_OVERLAP = 1800, 360


def unstructured_element(element: dict[str, Any]) -> Text:
    structure = element["structure"]
    metadata = ElementMetadata(page_number=element["metadata"].get("page_number"))
    if structure == "title" or structure.startswith("heading"):
        return Title(text=element["text"], metadata=metadata)
    if structure == "table":
        return Table(text=element["text"], metadata=metadata)
    return NarrativeText(text=element["text"], metadata=metadata)


def describe(name: str, chunks: list[Any], texts: Callable[[Any], str], carries: str) -> None:
    sizes = [len(texts(chunk)) for chunk in chunks]
    print(f"    {name:<34}{len(chunks):>6} chunks, mean {statistics.fmean(sizes) if sizes else 0:7.0f} characters; {carries}")


def compare(name: str, elements: list[dict[str, Any]]) -> float:
    chunker = StructuredElementChunker()
    kept = [element for element in elements if element["structure"] not in _DEFAULT_EXCLUDED_STRUCTURES]
    peer_elements = [unstructured_element(element) for element in kept]
    joined = "\n\n".join(element["text"] for element in kept)
    splitter = RecursiveCharacterTextSplitter(chunk_size=CHUNK_SIZE, chunk_overlap=CHUNK_OVERLAP)

    ours = best_of(lambda: chunker.chunk(elements), ROUNDS)
    by_title = best_of(lambda: chunk_by_title(peer_elements, max_characters=CHUNK_SIZE, overlap=CHUNK_OVERLAP), ROUNDS)
    split = best_of(lambda: splitter.split_text(joined), ROUNDS)
    print(f"{name}: {len(elements)} elements, {len(kept)} kept, {len(joined) / 1e6:.2f} M characters")
    describe("StructuredElementChunker.chunk", chunker.chunk(elements), lambda chunk: chunk["text"],
             "heading path, source positions, chunk ids and chain links in the metadata")
    describe("unstructured chunk_by_title", chunk_by_title(peer_elements, max_characters=CHUNK_SIZE, overlap=CHUNK_OVERLAP),
             lambda chunk: chunk.text, "page number and the original elements' metadata")
    describe("RecursiveCharacterTextSplitter", splitter.split_text(joined), lambda chunk: chunk, "text only")
    ratio = ours / by_title
    print(f"    time: ours {ours:.3f} s, chunk_by_title {by_title:.3f} s, bare splitter {split:.3f} s; "
          f"ours / chunk_by_title {ratio:.2f} (target <= {TARGET}), ours / splitter {ours / split:.1f}")
    return ratio


def main() -> int:
    loader, parser = PyMuPDFLoader(), PDFParser()
    samples = [element for path in SAMPLES for element in parser.parse(loader.load(str(path)))]
    met = report("chunk_peers", "chunk / chunk_by_title, the four samples", compare("the four samples", samples), "<=", TARGET)
    generated = chunking.document()
    met &= report("chunk_peers", "chunk / chunk_by_title, 1,000 generated pages",
                  compare("1,000 generated pages", generated), "<=", TARGET)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
