"""From a sample regulation PDF to an index: load, parse, chunk, save as JSON, index into Chroma."""

from __future__ import annotations

from collections import Counter
from pathlib import Path

from kavo_ferrant.chunker.structured_element.structured_element_chunker import StructuredElementChunker
from kavo_ferrant.data_generator.llm_derived_element_data_generator import LLMDerivedElementDataGenerator
from kavo_ferrant.data_generator.pii_data_generator import PIITextAnonymizationDataGenerator
from kavo_ferrant.downloader import DirectFileURLDownloader
from kavo_ferrant.indexer.vector import VectorDBIndexer
from kavo_ferrant.loader.pdf.pdf_page_loader import PDFPageLoader
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.loader.pipeline_loader import PipelineLoader
from kavo_ferrant.model.element import HEADING, PAGE, TITLE
from kavo_ferrant.parser.document.pdf_parser import PDFParser
from kavo_ferrant.utils.file_utils import read_json_file, save_to_json
from html_road import show_html_road
from regulation_graph import show_regulation_graph
from regulation_road import show_regulation_road
from scanned_regulation import show_scanned_regulation
from site_crawl import show_sitemap_crawl
from web_page import show_web_page_fetch

ROOT = Path(__file__).resolve().parent.parent
SAMPLE = ROOT / "tests" / "fixtures" / "regulations" / "uu-8-2019.pdf"
OUTPUT_FOLDER = ROOT / "examples" / "output"


def download_sample() -> Path:
    """Serve the sample from a local web site and fetch it by URL, as a PDF given by link would be."""
    import sys

    sys.path.insert(0, str(ROOT / "services"))
    from web_site_standin import WebSiteStandin

    site = WebSiteStandin().start()
    try:
        url = site.add("/peraturan/" + SAMPLE.name, SAMPLE.read_bytes(), headers={"Content-Type": "application/pdf"})
        (path,) = DirectFileURLDownloader().download(url, str(OUTPUT_FOLDER / "downloads"))
    finally:
        site.stop()
    print(f"downloaded {url} to {path} ({Path(path).stat().st_size} bytes)")
    return Path(path)


def load(path: Path) -> list[dict]:
    pipeline = PipelineLoader()
    pipeline.add_loader(PyMuPDFLoader())
    pipeline.add_loader(PDFPageLoader(dpi=72))
    return pipeline.load(str(path))


def print_load_summary(elements: list[dict]) -> None:
    structures = Counter(element["structure"] for element in elements)
    pages = structures.get(PAGE, 0)
    print(f"loaded {SAMPLE.name}: {pages} pages, {len(elements)} elements")
    for structure, count in structures.most_common():
        print(f"  {structure:<14} {count}")
    print("first elements:")
    shown = [element for element in elements if element["structure"] != PAGE][:4]
    for element in shown:
        metadata = element["metadata"]
        print(f"  page {metadata['page_number']} {metadata['coordinates']} {element['text'][:60]!r}")


def heading_path(metadata: dict) -> str:
    levels = [TITLE, *HEADING[1:]]
    return " > ".join(str(metadata[level]) for level in levels if metadata.get(level))


def print_chunks(chunks: list[dict], count: int = 5) -> None:
    print(f"chunked into {len(chunks)} chunks; the first {count}:")
    for chunk in chunks[:count]:
        metadata = chunk["metadata"]
        print(f"  #{metadata['order']:g} {metadata['chunk_id']}")
        print(f"     heading path: {heading_path(metadata) or '-'}")
        print(f"     {chunk['text'][:100]!r}")


def anonymise(chunks: list[dict]) -> list[dict]:
    """Replace names and places with placeholders through the local NER stand-in."""
    import sys

    from kavo_privacy.pii_detector.text_anonymizer import NERServiceTextAnalyzer
    from langdetect import DetectorFactory

    sys.path.insert(0, str(ROOT / "services"))
    from ner_standin import NERStandin

    DetectorFactory.seed = 0
    server = NERStandin("demo-ner-key", persons=["JOKO WIDODO", "YASONNA H. LAOLY"], locations=["Jakarta"]).start()
    try:
        generator = PIITextAnonymizationDataGenerator(NERServiceTextAnalyzer, pii_entities=["PERSON", "LOCATION"])
        anonymised = generator.generate(chunks, ner_api_url=server.url, ner_api_key="demo-ner-key")
    finally:
        server.stop()
    found = sorted({value for chunk in anonymised for value in chunk["metadata"]["entities"]})
    masked = sum(bool(chunk["metadata"]["pii_mapping"]) for chunk in anonymised)
    print(f"anonymised {masked} of {len(anonymised)} chunks through the NER stand-in; values replaced: {found}")
    return anonymised


def derive_digests(chunks: list[dict]) -> list[dict]:
    """Insert one derived element after every chunk, with the local deterministic model."""
    generator = LLMDerivedElementDataGenerator(
        enabled=True,
        derivation_kind="digest",
        system_prompt="Write a digest of the article.",
        user_prompt="{text}",
        model_id="deterministic/digest",
    )
    derived = generator.generate(chunks)
    print(f"derived one digest per chunk: {len(chunks)} chunks became {len(derived)} elements")
    digest = derived[1]
    print(f"  {digest['metadata']['chunk_id']} after {digest['metadata']['derived_from_chunk']}: {digest['text'][:70]!r}")
    return derived


def index_and_read_back(chunks: list[dict], file_id: str) -> None:
    settings = {
        "em_invoker_kwargs": {"model_id": "deterministic/hash-256"},
        "db_engine": "chroma",
        "db_config": {"collection_name": "kavo-demo", "persist_directory": str(OUTPUT_FOLDER / "chroma")},
    }
    indexer = VectorDBIndexer()
    result = indexer.index_file_chunks(chunks, file_id, **settings)
    print(f"indexed into the embedded Chroma store: {result}")
    page = indexer.get_file_chunks(file_id, page=0, size=3, **settings)
    print(f"first page read back: {page['pagination']}")
    for chunk in page["chunks"]:
        print(f"  #{chunk['metadata']['order']:g} {chunk['text'][:70]!r}")


def main() -> None:
    loaded = load(download_sample())
    print_load_summary(loaded)
    parsed = PDFParser().parse([element for element in loaded if element["structure"] != PAGE])
    print("parsed structures:", dict(Counter(element["structure"] for element in parsed)))
    chunks = StructuredElementChunker().chunk(parsed, file_id=SAMPLE.stem)
    path = save_to_json(chunks, str(OUTPUT_FOLDER), "chunks")
    assert read_json_file(path) == chunks
    print(f"saved the chunks to {path}")
    print_chunks(chunks)
    enriched = derive_digests(anonymise(chunks))
    index_and_read_back(enriched, SAMPLE.stem)
    show_regulation_road(SAMPLE)
    show_regulation_graph(SAMPLE)
    show_web_page_fetch(ROOT, OUTPUT_FOLDER)
    show_sitemap_crawl(ROOT, OUTPUT_FOLDER)
    show_scanned_regulation()
    show_html_road()


if __name__ == "__main__":
    main()
