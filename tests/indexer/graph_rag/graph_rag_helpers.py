from __future__ import annotations

from typing import Any


def element(text: str, chunk_id: str | None, file_id: str = "file-a", **metadata: Any) -> dict[str, Any]:
    """An element dict as the chunkers write it."""
    fields: dict[str, Any] = {
        "source": f"{file_id}.pdf",
        "source_type": "pdf",
        "loaded_datetime": "2026-01-05T10:00:00",
        "file_id": file_id,
        **metadata,
    }
    if chunk_id is not None:
        fields["chunk_id"] = chunk_id
    return {"text": text, "structure": "paragraph", "metadata": fields}
