"""Records of the model-invocation package."""

from __future__ import annotations

from kavo_inference.schema.attachment import Attachment
from kavo_inference.schema.lm_output import LMOutput
from kavo_inference.schema.model_id import ModelId

__all__ = ["Attachment", "LMOutput", "ModelId", "Vector"]

Vector = list[float]
"""One embedding: the coordinates that an embedding model gives a text."""
