"""The regulation chunker."""

from kavo_ferrant.chunker.id_regulation.id_regulation_chunker import IDRegulationChunker

__all__ = ["IDRegulationChunker"]
