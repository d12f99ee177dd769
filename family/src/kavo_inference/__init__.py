"""Stand-in for the family's model-invocation package: embedding-model invokers."""

from __future__ import annotations

from kavo_inference.builder import build_em_invoker
from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.schema import Vector

__all__ = ["BaseEMInvoker", "Vector", "build_em_invoker"]
