"""Element dicts shaped as the chunker writes them, and the settings the indexer tests share."""

from __future__ import annotations

from typing import Any

EMBEDDING_KEY = "sk-test-embedding-key"
SEARCH_PASSWORD = "search-test-password"
DETERMINISTIC = {"model_id": "deterministic/hash-16", "config": {"dimensions": 16}}


def chunk_dicts(file_id: str, count: int, text: str = "chunk text {n}") -> list[dict[str, Any]]:
    """Element dicts shaped as the chunker writes them: ids, chain links and a float order."""
    base = f"{file_id}-StructuredElementChunker-1000-0"
    return [
        {
            "text": text.format(n=n),
            "structure": "uncategorized",
            "metadata": {
                "source": "report.pdf",
                "source_type": "pdf",
                "loaded_datetime": "2025-01-01 09:00:00",
                "page_number": n,
                "file_id": file_id,
                "chunk_id": f"{base}-{n}",
                "previous_chunk": f"{base}-{n - 1}" if n > 1 else None,
                "next_chunk": f"{base}-{n + 1}" if n < count else None,
                "parent_chunk": None,
                "children_chunk": None,
                "order": float(n),
            },
        }
        for n in range(1, count + 1)
    ]
