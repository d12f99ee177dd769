"""The contract of every embedding-model invoker."""

from __future__ import annotations

from abc import ABC, abstractmethod

from kavo_inference.schema import Vector

__all__ = ["BaseEMInvoker"]


class BaseEMInvoker(ABC):
    """Embeds texts with one model; ``invoke`` gives one vector per text, in input order."""

    def __init__(self, model_name: str) -> None:
        self.model_name = model_name

    @abstractmethod
    async def invoke(self, inputs: list[str]) -> list[Vector]:
        """Embed every text of ``inputs``."""
