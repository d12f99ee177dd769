"""The regulation graph of a sample regulation: its chunks turned into nodes and edges, counted."""

from __future__ import annotations

from collections import Counter
from pathlib import Path

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.data_generator import IDRegulationGraphDataGenerator
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza


def show_regulation_graph(sample: Path) -> None:
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(str(sample))), file_id=sample.stem)
    graph = IDRegulationGraphDataGenerator().generate(chunks)
    nodes = Counter(str(node["type"]) for chunk in graph for node in chunk["metadata"]["nodes"])
    edges = Counter(str(edge["type"]) for chunk in graph for edge in chunk["metadata"]["edges"])
    print(f"regulation graph of {sample.name}: {sum(nodes.values())} nodes, {sum(edges.values())} edges")
    for label, count in nodes.most_common():
        print(f"  node {label:<16} {count}")
    for relation, count in edges.most_common():
        print(f"  edge {relation:<16} {count}")
