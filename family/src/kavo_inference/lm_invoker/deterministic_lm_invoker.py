"""A local invoker whose answers depend only on the prompt, for demos without a model service."""

from __future__ import annotations

from collections.abc import Sequence

from kavo_inference.lm_invoker.base_lm_invoker import BaseLMInvoker
from kavo_inference.schema import Attachment, LMOutput

__all__ = ["DeterministicLMInvoker"]

_WORDS_KEPT = 24


class DeterministicLMInvoker(BaseLMInvoker):
    """Answers with the first words of the user prompt, labelled with the model name; no model runs."""

    def __init__(self, model_id: str, model_name: str) -> None:
        super().__init__(model_id)
        self.model_name = model_name

    async def invoke(
        self, system_prompt: str, user_prompt: str, attachments: Sequence[Attachment] | None = None
    ) -> LMOutput:
        words = user_prompt.split()
        digest = " ".join(words[:_WORDS_KEPT]) + (" ..." if len(words) > _WORDS_KEPT else "")
        return LMOutput(text=f"[{self.model_name}] {digest}".rstrip())
