"""Converters from images to text."""

from __future__ import annotations

from kavo_multimodal.modality_converter.image_to_text.image_to_text_constants import ImageToTextConstants

__all__ = ["ImageToTextConstants"]
