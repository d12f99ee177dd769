"""Image files: one image element per frame, the picture carried as base64 media."""

from __future__ import annotations

import base64
import io
import os
from typing import Any

import magic
from kavo_core.schema.multimodal import Media, MediaContentType, MediaType
from kavo_core.utils.logger_manager import LoggerManager
from PIL import Image

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadableImageError
from kavo_ferrant.loader.loader_sources import CheckedSource, opened_file
from kavo_ferrant.loader.loader_utils import create_base_element_metadata
from kavo_ferrant.model.element import IMAGE as IMAGE_STRUCTURE
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import IMAGE as IMAGE_SOURCE_TYPE
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.image_utils import prepare_image_bytes_for_pil

_DEFAULT_FRAME_FORMAT = "PNG"
# What libmagic reads of a file to tell its type.
_MAGIC_HEAD_BYTES = 1024**2
# Pillow refuses one frame past this size as a decompression bomb; all frames of an image share
# the same budget, since each decodes to a full canvas however little it changes.
MAX_TOTAL_PIXELS = 2 * 89_478_485


class ImageLoader(BaseLoader):
    """Loads an image file that Pillow opens; recognises images by the MIME type of their content."""

    file_error = UnreadableImageError

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        if not os.path.exists(source):
            message = "File " + source + " does not exist."
            self.logger.error(message)
            raise FileNotFoundError(message)
        if not self.is_image_file(source):
            self.logger.error("File " + source + " is not a valid image file.")
            raise UnreadableImageError(
                f"File is not a valid image file. {source!r} holds no picture by its content (its MIME type is "
                "no image type); check that it is an image file.",
                component=type(self).__name__,
            )
        self.logger.info("Loading image file: " + source)
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, IMAGE_SOURCE_TYPE)
        with opened_file(source) as file:
            image_bytes = file.read()
        prepared = prepare_image_bytes_for_pil(image_bytes)
        with Image.open(io.BytesIO(prepared)) as img:
            _check_pixel_budget(source, img)
            if getattr(img, "n_frames", 1) > 1:
                self.logger.info("Image is a multi-page image.")
                elements = self._load_multipage_image(img, element_metadata)
            else:
                self.logger.info("Image is a single-page image.")
                elements = self._load_single_page_image(prepared, element_metadata)
        self.logger.info("Successfully loaded image with total " + str(len(elements)) + " elements.")
        return Element.to_list_dict(elements)

    def is_image_file(self, source: str) -> bool:
        """Whether libmagic reports an image MIME type for the file; never raises."""
        try:
            if not isinstance(source, CheckedSource):
                mime_type = magic.from_file(source, mime=True)
            else:  # the file the door opened, as far as libmagic looks into a file
                with opened_file(source) as file:
                    mime_type = magic.from_buffer(file.read(_MAGIC_HEAD_BYTES), mime=True)
            self.logger.info("MIME type of " + source + ": " + mime_type)
            return mime_type.startswith("image/")
        except Exception as error:
            self.logger.error("Error checking if file is a valid image file: " + str(error))
            return False

    def _load_multipage_image(self, img: Image.Image, element_metadata: ElementMetadata) -> list[Element]:
        frame_format = img.format or _DEFAULT_FRAME_FORMAT
        elements = []
        for frame in range(img.n_frames):
            img.seek(frame)
            buffer = io.BytesIO()
            img.save(buffer, frame_format)
            elements.append(_image_element(buffer.getvalue(), element_metadata))
        return elements

    def _load_single_page_image(self, image_bytes: bytes, element_metadata: ElementMetadata) -> list[Element]:
        return [_image_element(image_bytes, element_metadata)]


def _check_pixel_budget(source: str, img: Image.Image) -> None:
    frames = getattr(img, "n_frames", 1)
    total = frames * img.width * img.height
    if total > MAX_TOTAL_PIXELS:
        raise ValueError(
            f"Refusing to read {source!r}: its {frames} frames of {img.width} x {img.height} pixels come to "
            f"{total} pixels, above the limit of {MAX_TOTAL_PIXELS} pixels for all frames of an image. "
            "The file may be a decompression bomb; check where it came from."
        )


def _image_element(image_bytes: bytes, element_metadata: ElementMetadata) -> Element:
    media = Media(
        media_type=MediaType.IMAGE,
        media_content=base64.b64encode(image_bytes).decode("ascii"),
        media_content_type=MediaContentType.BASE64,
    )
    metadata = ElementMetadata(
        source=element_metadata.source,
        source_type=element_metadata.source_type,
        loaded_datetime=element_metadata.loaded_datetime,
        media=[media.model_dump()],
    )
    return Element(text="[" + media.media_id + "]", structure=IMAGE_STRUCTURE, metadata=metadata)
