"""A local embedder whose vectors depend only on the words of a text."""

from __future__ import annotations

import hashlib
import math
import re

from kavo_inference.em_invoker.base_em_invoker import BaseEMInvoker
from kavo_inference.schema import Vector

__all__ = ["DEFAULT_DIMENSIONS", "DeterministicEMInvoker"]

DEFAULT_DIMENSIONS = 256
_WORD = re.compile(r"\w+")


class DeterministicEMInvoker(BaseEMInvoker):
    """Hashes the lower-cased words of a text into a unit vector (signed feature hashing).

    Texts that share words get close vectors, and the same text gives the same vector in
    every process, which suits tests and offline demos; it is no language model.
    """

    def __init__(self, model_name: str, dimensions: int = DEFAULT_DIMENSIONS) -> None:
        if not isinstance(dimensions, int) or isinstance(dimensions, bool) or dimensions < 1:
            raise ValueError(
                f"The deterministic embedder needs a positive whole number of dimensions, got {dimensions!r}; "
                "set config['dimensions'] to 1 or more."
            )
        super().__init__(model_name)
        self.dimensions = dimensions

    async def invoke(self, inputs: list[str]) -> list[Vector]:
        return [self._embed(text) for text in inputs]

    def _embed(self, text: str) -> Vector:
        vector = [0.0] * self.dimensions
        for word in _WORD.findall(text.lower()):
            digest = hashlib.blake2b(word.encode(), digest_size=8).digest()
            value = int.from_bytes(digest, "little")
            vector[value % self.dimensions] += 1.0 if value >> 63 else -1.0
        norm = math.sqrt(sum(x * x for x in vector))
        if norm == 0.0:
            # A text without words still gets a unit vector, so cosine distances stay defined.
            vector[0] = 1.0
            return vector
        return [x / norm for x in vector]
