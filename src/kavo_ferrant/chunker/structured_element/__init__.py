"""Heading-aware chunking of structured elements."""

from kavo_ferrant.chunker.structured_element.structured_element_chunker import StructuredElementChunker

__all__ = ["StructuredElementChunker"]
