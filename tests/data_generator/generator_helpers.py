from __future__ import annotations

from typing import Any

MODEL_KEYS = {
    "google/gemini-2.5-flash": "lm-key-gemini",
    "openai/gpt-4o-mini": "lm-key-gpt",
    "local/vision": "lm-key-vision",
}


def element(text: str, structure: str | None = "paragraph", **metadata: Any) -> dict[str, Any]:
    base = {"source": "doc.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-01T00:00:00"}
    result: dict[str, Any] = {"text": text, "metadata": {**base, **metadata}}
    if structure is not None:
        result["structure"] = structure
    return result


def chain(texts: list[str], file_id: str = "doc-A", structure: str = "paragraph") -> list[dict[str, Any]]:
    """Elements linked as one complete chain with chunk ids file_id-1, file_id-2, ..."""
    ids = [f"{file_id}-{i}" for i in range(1, len(texts) + 1)]
    return [
        element(
            text,
            structure,
            file_id=file_id,
            chunk_id=ids[i],
            previous_chunk=ids[i - 1] if i else None,
            next_chunk=ids[i + 1] if i + 1 < len(ids) else None,
            order=i + 1,
        )
        for i, text in enumerate(texts)
    ]


def metadata_of(elements: list[dict[str, Any]], *keys: str) -> list[tuple]:
    return [tuple(e["metadata"].get(key) for key in keys) for e in elements]
