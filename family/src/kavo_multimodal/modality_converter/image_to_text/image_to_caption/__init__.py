"""Image-to-caption converters, their constants and preset prompts."""

from __future__ import annotations

from kavo_multimodal.modality_converter.image_to_text.image_to_caption.base_image_to_caption import (
    BaseImageToCaption,
)
from kavo_multimodal.modality_converter.image_to_text.image_to_caption.caption_constants import CaptionConstants
from kavo_multimodal.modality_converter.image_to_text.image_to_caption.lm_based_image_to_caption import (
    LMBasedImageToCaption,
)

__all__ = ["BaseImageToCaption", "CaptionConstants", "LMBasedImageToCaption"]
