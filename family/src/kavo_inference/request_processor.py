"""Fills a prompt and sends it to a language-model invoker."""

from __future__ import annotations

from collections.abc import Sequence
from typing import Any

from kavo_inference.lm_invoker.base_lm_invoker import BaseLMInvoker
from kavo_inference.prompt_builder import PromptBuilder
from kavo_inference.schema import Attachment, LMOutput

__all__ = ["LMRequestProcessor"]


class LMRequestProcessor:
    """One prompt builder and one invoker; ``process`` may run many times at once."""

    def __init__(self, prompt_builder: PromptBuilder, lm_invoker: BaseLMInvoker) -> None:
        self.prompt_builder = prompt_builder
        self.lm_invoker = lm_invoker

    async def process(self, extra_contents: Sequence[Attachment] | None = None, **values: Any) -> LMOutput:
        """Fill the templates from ``values`` and ask the model, with ``extra_contents`` as images."""
        system_prompt, user_prompt = self.prompt_builder.format(**values)
        return await self.lm_invoker.invoke(system_prompt, user_prompt, list(extra_contents or ()))
