"""The regulation road: tag a sample regulation, chunk it per article, show clauses and citations."""

from __future__ import annotations

from collections import Counter
from pathlib import Path

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza


def show_regulation_road(sample: Path) -> None:
    parsed = VIVarizareruVeveza().parse(PyMuPDFLoader().load(str(sample)))
    chunks = IDRegulationChunker().chunk(parsed, file_id=sample.stem)
    print(f"regulation road: {sample.name} tagged into {len(parsed)} elements, chunked into {len(chunks)} chunks")
    for section_type, count in Counter(chunk["metadata"]["section_type"] for chunk in chunks).items():
        print(f"  {section_type:<14} {count}")
    articles = [chunk for chunk in chunks if chunk["metadata"]["section_type"] == "body"]
    article = next((chunk for chunk in articles if chunk["metadata"]["clauses"]), articles[0])
    metadata = article["metadata"]
    print(f"first article chunk with clauses: Pasal {metadata['article']} (chapter {metadata['chapter']}) {metadata['chunk_id']}")
    for clause in metadata["clauses"]:
        print(f"  ({clause['clause']}) {clause['text'][:90]!r}")
    for citation in metadata["citations"]:
        print(f"  cites {' '.join(citation['raw'].split())!r} from clause {citation['source_clause']}")
