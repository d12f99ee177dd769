"""Stand-in for the family's model-invocation package: language-model and embedding invokers."""

from __future__ import annotations

from kavo_inference.builder import build_em_invoker
from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.lm_invoker import BaseLMInvoker, build_lm_invoker
from kavo_inference.prompt_builder import PromptBuilder
from kavo_inference.request_processor import LMRequestProcessor
from kavo_inference.schema import Attachment, LMOutput, ModelId, Vector

__all__ = [
    "Attachment",
    "BaseEMInvoker",
    "BaseLMInvoker",
    "LMOutput",
    "LMRequestProcessor",
    "ModelId",
    "PromptBuilder",
    "Vector",
    "build_em_invoker",
    "build_lm_invoker",
]
