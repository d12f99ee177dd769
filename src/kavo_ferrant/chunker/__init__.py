"""The chunker contract; concrete chunkers live in the sub-packages."""

from kavo_ferrant.chunker.base_chunker import BaseChunker

__all__ = ["BaseChunker"]
