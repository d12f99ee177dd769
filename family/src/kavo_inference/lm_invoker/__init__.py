"""Language-model invokers and their builder."""

from __future__ import annotations

from kavo_inference.lm_invoker.base_lm_invoker import BaseLMInvoker
from kavo_inference.lm_invoker.builder import build_lm_invoker
from kavo_inference.lm_invoker.deterministic_lm_invoker import DeterministicLMInvoker
from kavo_inference.lm_invoker.openai_compatible_lm_invoker import LMInvocationError, OpenAICompatibleLMInvoker

__all__ = [
    "BaseLMInvoker",
    "DeterministicLMInvoker",
    "LMInvocationError",
    "OpenAICompatibleLMInvoker",
    "build_lm_invoker",
]
