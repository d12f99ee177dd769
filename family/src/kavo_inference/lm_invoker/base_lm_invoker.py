"""The contract of every language-model invoker."""

from __future__ import annotations

from abc import ABC, abstractmethod
from collections.abc import Sequence

from kavo_inference.schema import Attachment, LMOutput

__all__ = ["BaseLMInvoker"]


class BaseLMInvoker(ABC):
    """Sends one prompt (system text, user text, images) to one model and returns its answer."""

    def __init__(self, model_id: str) -> None:
        self.model_id = model_id

    def __repr__(self) -> str:
        return f"{type(self).__name__}(model_id={self.model_id!r})"

    @abstractmethod
    async def invoke(
        self, system_prompt: str, user_prompt: str, attachments: Sequence[Attachment] | None = None
    ) -> LMOutput:
        """Ask the model; safe for concurrent calls on one or several event loops."""
