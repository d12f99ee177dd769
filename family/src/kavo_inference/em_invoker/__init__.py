"""Embedding-model invokers."""

from __future__ import annotations

from kavo_inference.em_invoker.base_em_invoker import BaseEMInvoker
from kavo_inference.em_invoker.deterministic_em_invoker import DeterministicEMInvoker
from kavo_inference.em_invoker.openai_compatible_em_invoker import OpenAICompatibleEMInvoker

__all__ = ["BaseEMInvoker", "DeterministicEMInvoker", "OpenAICompatibleEMInvoker"]
