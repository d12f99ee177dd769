"""Table chunking."""

from kavo_ferrant.chunker.table.table_chunker import CSV, HTML, MARKDOWN, YAML, TableChunker

__all__ = ["CSV", "HTML", "MARKDOWN", "YAML", "TableChunker"]
