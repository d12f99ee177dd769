"""Video-to-caption converters."""

from __future__ import annotations

from kavo_multimodal.modality_converter.video_to_text.video_to_caption.base_video_to_caption import BaseVideoToCaption
from kavo_multimodal.modality_converter.video_to_text.video_to_caption.hybrid_video_to_caption import (
    HybridPreset,
    HybridVideoToCaption,
)

__all__ = ["BaseVideoToCaption", "HybridPreset", "HybridVideoToCaption"]
