"""Cache keys for results computed from a local file."""

from __future__ import annotations

import hashlib
import os

_READ_CHUNK_BYTES = 1 << 20


def generate_cache_key(source: str, prefix: str) -> str:
    """Return the key of the result computed from the file at `source` under `prefix`.

    The key is a SHA-256 digest of the file's content together with the prefix, so the same
    content and prefix give the same key wherever the file lies.
    """
    if not isinstance(source, str) or not os.path.isfile(source):
        raise ValueError(
            f"Cannot build a cache key for source {source!r}: it is not an existing file. "
            "Give the path of a local file, or work without a cache."
        )
    content_digest = hashlib.sha256()
    with open(source, "rb") as stream:
        while chunk := stream.read(_READ_CHUNK_BYTES):
            content_digest.update(chunk)
    return hashlib.sha256(content_digest.digest() + prefix.encode("utf-8")).hexdigest()
