from __future__ import annotations

from pathlib import Path

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.indexer.vector import VectorDBIndexer
from kavo_ferrant.loader.pdf import PyMuPDFLoader

REGULATION = Path(__file__).resolve().parents[1] / "fixtures" / "regulations" / "uu-10-2020.pdf"


def test_a_regulation_goes_from_pdf_to_the_embedded_store_and_back_in_order(chroma_config):
    chunks = StructuredElementChunker().chunk(PyMuPDFLoader().load(str(REGULATION)), file_id="uu-10-2020")
    settings = {"em_invoker_kwargs": {"model_id": "deterministic/hash-256"}, "db_engine": "chroma",
                "db_config": chroma_config}
    indexer = VectorDBIndexer()
    assert indexer.index_file_chunks(chunks, "uu-10-2020", **settings)["total"] == len(chunks)
    assert indexer.index_file_chunks(chunks, "uu-10-2020", **settings)["total"] == len(chunks)

    page = indexer.get_file_chunks("uu-10-2020", size=len(chunks), **settings)
    assert page["pagination"]["total_chunks"] == len(chunks)
    assert [c["text"] for c in page["chunks"]] == [c["text"] for c in chunks]
    stored = page["chunks"]
    assert all(a["metadata"]["next_chunk"] == b["metadata"]["chunk_id"] for a, b in zip(stored, stored[1:]))
