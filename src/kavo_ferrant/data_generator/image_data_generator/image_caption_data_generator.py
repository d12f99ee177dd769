"""Captions the image elements of a list, with their page's text and rendering as context."""

from __future__ import annotations

import asyncio
from collections.abc import Callable
from typing import Any

from kavo_core.concurrency import syncify
from kavo_multimodal.modality_converter.image_to_text.image_to_caption import BaseImageToCaption, CaptionConstants
from kavo_multimodal.modality_converter.image_to_text.image_to_text_constants import ImageToTextConstants

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.data_generator.data_generator_utils import metadata_value
from kavo_ferrant.model.element import IMAGE, PAGE, Element
from kavo_ferrant.model.element_metadata import ElementMetadata

__all__ = ["ImageCaptionDataGenerator"]

ImageFormatFunc = Callable[[str, Element], str]
_PAGE_TEXT_SEPARATOR = "\n\n"


class ImageCaptionDataGenerator(BaseDataGenerator):
    """Replaces every image element by a captioned one; other elements pass through in place."""

    DEFAULT_ELEMENT_PROCESSING_LIMIT = 100

    def __init__(self, image_to_caption: BaseImageToCaption) -> None:
        self.image_to_caption = image_to_caption

    def generate(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        records = Element.from_list_dict(elements)
        images = [(index, record) for index, record in enumerate(records) if record.structure == IMAGE]
        others = [(index, record) for index, record in enumerate(records) if record.structure != IMAGE]
        page_text_mapping, full_page_image_mapping = self._get_page_data(others)
        image_format_func = kwargs.get("image_format_func")
        limit = kwargs.get("element_processing_limit", self.DEFAULT_ELEMENT_PROCESSING_LIMIT)
        if limit is None or not limit > 0:
            limit = self.DEFAULT_ELEMENT_PROCESSING_LIMIT
        use_image_text_as_context = kwargs.get("use_image_text_as_context", False)
        captioned = syncify(self._process_all_images)(
            [record for _, record in images],
            page_text_mapping,
            full_page_image_mapping,
            image_format_func,
            limit,
            use_image_text_as_context,
        )
        if len(captioned) != len(images):
            raise ValueError(f"Captioning returned {len(captioned)} elements for {len(images)} images")
        paired = [(index, record) for (index, _), record in zip(images, captioned)] + others
        return Element.to_list_dict([record for _, record in sorted(paired, key=lambda pair: pair[0])])

    def _get_page_data(
        self, non_image_elements_with_idx: list[tuple[int, Element]]
    ) -> tuple[dict[Any, str], dict[Any, Any]]:
        page_text_mapping: dict[Any, str] = {}
        full_page_image_mapping: dict[Any, Any] = {}
        for _, element in non_image_elements_with_idx:
            if element.structure != PAGE:
                continue
            page_number = metadata_value(element.metadata, "page_number")
            if page_number is None:
                continue
            # A page element without the blank line (a page loader run alone) has no page text.
            _, _, page_text = element.text.partition(_PAGE_TEXT_SEPARATOR)
            page_text_mapping[page_number] = page_text
            full_page_image_mapping[page_number] = element.metadata.media[0]["media_content"]
        return page_text_mapping, full_page_image_mapping

    async def _process_all_images(
        self,
        image_elements: list[Element],
        page_text_mapping: dict[Any, str],
        full_page_image_mapping: dict[Any, Any],
        image_format_func: ImageFormatFunc | None = None,
        element_processing_limit: int = DEFAULT_ELEMENT_PROCESSING_LIMIT,
        use_image_text_as_context: bool = False,
    ) -> list[Element]:
        semaphore = asyncio.Semaphore(element_processing_limit)

        async def process(element: Element) -> Element:
            async with semaphore:
                return await self._process_image_element(
                    element, page_text_mapping, full_page_image_mapping, image_format_func, use_image_text_as_context
                )

        return list(await asyncio.gather(*(process(element) for element in image_elements)))

    async def _process_image_element(
        self,
        element: Element,
        page_text_mapping: dict[Any, str],
        full_page_image_mapping: dict[Any, Any],
        image_format_func: ImageFormatFunc | None = None,
        use_image_text_as_context: bool = False,
    ) -> Element:
        media = element.metadata.media
        source = media[0]["media_content"] if media else None
        if not source:
            raise ValueError("Image source is required")
        media_id = media[0].get("media_id")
        context = self._create_image_caption_metadata(
            element, page_text_mapping, full_page_image_mapping, use_image_text_as_context
        )
        result = await self.image_to_caption.convert(source, media_id=media_id, **context)
        if not result.result:
            return element
        return self._create_captioned_element(result, element, image_format_func)

    def _create_image_caption_metadata(
        self,
        element: Element,
        page_text_mapping: dict[Any, str],
        full_page_image_mapping: dict[Any, Any],
        use_image_text_as_context: bool = False,
    ) -> dict[str, Any]:
        metadata = element.metadata
        not_given = ImageToTextConstants.NOT_GIVEN
        one_liner = metadata_value(metadata, CaptionConstants.IMAGE_ONE_LINER, not_given)
        description = metadata_value(metadata, CaptionConstants.IMAGE_DESCRIPTION, not_given)
        domain_knowledge = metadata_value(metadata, CaptionConstants.DOMAIN_KNOWLEDGE, not_given)
        number_of_captions = metadata_value(
            metadata, CaptionConstants.NUMBER_OF_CAPTIONS, CaptionConstants.DEFAULT_NUMBER_OF_CAPTIONS
        )
        page_number = metadata_value(metadata, "page_number")
        attachments: list[Any] = []
        if page_number is not None:
            if description == not_given and use_image_text_as_context:
                description = page_text_mapping.get(page_number, not_given)
            full_page_image = full_page_image_mapping.get(page_number)
            attachments = [full_page_image] if full_page_image else []
        return {
            CaptionConstants.IMAGE_ONE_LINER: one_liner,
            CaptionConstants.IMAGE_DESCRIPTION: description,
            CaptionConstants.DOMAIN_KNOWLEDGE: domain_knowledge,
            CaptionConstants.NUMBER_OF_CAPTIONS: number_of_captions,
            CaptionConstants.ATTACHMENTS_CONTEXT: attachments,
        }

    def _create_captioned_element(
        self, result: Any, element: Element, image_format_func: ImageFormatFunc | None = None
    ) -> Element:
        # The record shares its media items with the caller's dict: write the captions into copies.
        media = [dict(item) for item in element.metadata.media]
        media[0]["captions"] = result.result.split("\n")
        element.metadata.media = media
        merged = {**element.metadata.model_dump(), **result.metadata.model_dump()}
        if image_format_func:
            text = image_format_func(result.result, element)
        else:
            text = self._format_caption_text(result.result, element)
        return Element(text=text, structure=IMAGE, metadata=ElementMetadata(**merged))

    def _format_caption_text(self, caption_text: str, element: Element) -> str:
        first_line = caption_text.split("\n")[0] if caption_text else ""
        media_id = element.metadata.media[0]["media_id"]
        return f"{caption_text}\n\n[{media_id}](Caption: {first_line})"
