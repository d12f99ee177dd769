"""Captions images with a language model."""

from __future__ import annotations

from collections.abc import Iterable
from typing import Any

from kavo_inference.lm_invoker import BaseLMInvoker
from kavo_inference.prompt_builder import PromptBuilder
from kavo_inference.request_processor import LMRequestProcessor
from kavo_inference.schema import Attachment

from kavo_multimodal.modality_converter.image_to_text.image_to_caption.base_image_to_caption import (
    BaseImageToCaption,
)
from kavo_multimodal.modality_converter.image_to_text.image_to_caption.caption_constants import CaptionConstants
from kavo_multimodal.schema import ConversionOutput

__all__ = ["LMBasedImageToCaption"]

_URL_PREFIXES = ("http://", "https://")


class LMBasedImageToCaption(BaseImageToCaption):
    """Fills the prompt from the caption context and sends the image, then the context images."""

    def __init__(self, lm_request_processor: LMRequestProcessor) -> None:
        self.lm_request_processor = lm_request_processor

    @classmethod
    def from_lm_components(cls, prompt_builder: PromptBuilder, lm_invoker: BaseLMInvoker) -> LMBasedImageToCaption:
        return cls(LMRequestProcessor(prompt_builder=prompt_builder, lm_invoker=lm_invoker))

    async def convert(self, source: str, *, media_id: str | None = None, **context: Any) -> ConversionOutput:
        if not source:
            raise ValueError("LMBasedImageToCaption needs an image: a URL or base64 data")
        context_images = context.pop(CaptionConstants.ATTACHMENTS_CONTEXT, None) or []
        attachments = [_attachment(source), *_attachments(context_images)]
        output = await self.lm_request_processor.process(extra_contents=attachments, media_id=media_id, **context)
        return ConversionOutput(result=output.text.strip())


def _attachments(images: Iterable[str]) -> list[Attachment]:
    return [_attachment(image) for image in images if image]


def _attachment(image: str) -> Attachment:
    return Attachment.from_url(image) if image.startswith(_URL_PREFIXES) else Attachment.from_base64(image)
