"""Brings base64 image media to one target format (PNG or JPEG); metafiles go through Inkscape."""

from __future__ import annotations

import base64
import io
import os
import subprocess
import tempfile
from typing import Any

import magic
from kavo_core.utils.logger_manager import LoggerManager
from PIL import Image

from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.exceptions import InvalidConfigError
from kavo_ferrant.parser.image.image_media import for_each_base64_image
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors

SUPPORTED_TARGET_MIME_TYPES = {"image/jpeg", "image/png"}
EMF_FILE_SUFFIX = ".emf"
WMF_FILE_SUFFIX = ".wmf"
METAFILE_MIME_SUFFIXES = {
    "image/emf": EMF_FILE_SUFFIX,
    "image/x-emf": EMF_FILE_SUFFIX,
    "image/wmf": WMF_FILE_SUFFIX,
    "image/x-wmf": WMF_FILE_SUFFIX,
}
OCTET_STREAM_MIME_TYPE = "application/octet-stream"
INKSCAPE_METAFILE_MIME_TYPES = {*METAFILE_MIME_SUFFIXES, OCTET_STREAM_MIME_TYPE}

_INKSCAPE_TIMEOUT_SECONDS = 60


class ImageMIMENormalizationParser(BaseParser):
    """Leaves images of a supported type as they are and converts the others to the target format."""

    @normalize_errors
    def __init__(self, target_mime_type: str = "image/png", supported_mime_types: set[str] | None = None) -> None:
        if target_mime_type not in SUPPORTED_TARGET_MIME_TYPES:
            raise InvalidConfigError(
                "The image target format "
                + repr(target_mime_type)
                + " is not supported. Please use one of: "
                + ", ".join(sorted(SUPPORTED_TARGET_MIME_TYPES))
                + ".",
                component=type(self).__name__,
            )
        self.target_mime_type = target_mime_type
        self.target_format = target_mime_type.split("/", 1)[1].upper()
        self.supported_mime_types = {target_mime_type} if supported_mime_types is None else supported_mime_types | {target_mime_type}
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        elements = Element.from_list_dict(loaded_elements)
        for element in elements:
            for_each_base64_image(element, self._normalize_item)
        return Element.to_list_dict(elements)

    def _normalize_item(self, item: dict[str, Any]) -> None:
        content = item["media_content"]
        item["media_content"] = self._normalize_image(content, item["media_id"])

    def _normalize_image(self, image_base64: str, media_id: str) -> str:
        image_data = self._decode_base64(image_base64)
        mime_type = magic.from_buffer(image_data, mime=True)
        self.logger.debug("Image with id " + media_id + " has mime type " + mime_type)
        if mime_type in self.supported_mime_types:
            return _base64_text(image_data)
        converted_data = self._safely_convert_image_with_pil(image_data)
        if mime_type in INKSCAPE_METAFILE_MIME_TYPES and converted_data == image_data:
            suffix = METAFILE_MIME_SUFFIXES.get(mime_type)
            if suffix is None:
                suffix = EMF_FILE_SUFFIX
                self.logger.info("Image with id " + media_id + " has mime type " + mime_type + "; defaulting Inkscape input to EMF")
            converted_data = self._safely_convert_metafile_to_png_with_inkscape(image_data, suffix)
            if self.target_format != "PNG" and converted_data != image_data:
                converted_data = self._safely_convert_image_with_pil(converted_data)
        if converted_data == image_data:
            self.logger.warning("Failed to normalize image with id " + media_id)
        return _base64_text(converted_data)

    def _decode_base64(self, image_base64: str) -> bytes:
        if "," in image_base64:
            image_base64 = image_base64.split(",", 1)[1]
        return base64.b64decode(image_base64)

    def _safely_convert_image_with_pil(self, image_data: bytes) -> bytes:
        try:
            self.logger.debug("Trying to convert image to " + self.target_format + " using PIL")
            with Image.open(io.BytesIO(image_data)) as picture:
                image = picture
                if picture.mode == "RGBA":
                    image = Image.new("RGB", picture.size, (255, 255, 255))
                    image.paste(picture, mask=picture.split()[-1])
                buffer = io.BytesIO()
                image.save(buffer, self.target_format)
                return buffer.getvalue()
        except Exception as error:
            self.logger.info("Failed to convert image to " + self.target_format + " using PIL: " + str(error))
            return image_data

    def _safely_convert_metafile_to_png_with_inkscape(self, metafile_bytes: bytes, suffix: str) -> bytes:
        label = "WMF" if suffix == WMF_FILE_SUFFIX else "EMF"
        try:
            self.logger.debug("Trying to convert " + label + " to PNG using Inkscape")
            with tempfile.TemporaryDirectory() as directory:
                input_path = os.path.join(directory, "input" + suffix)
                output_path = os.path.join(directory, "output.png")
                with open(input_path, "wb") as file:
                    file.write(metafile_bytes)
                subprocess.run(
                    ["inkscape", input_path, "--export-type=png", "--export-filename", output_path],
                    capture_output=True,
                    text=True,
                    check=True,
                    timeout=_INKSCAPE_TIMEOUT_SECONDS,
                    env=_inkscape_environment(directory),
                )
                with open(output_path, "rb") as file:
                    return file.read()
        except Exception as error:
            self.logger.info("Failed to convert " + label + " to PNG using Inkscape: " + str(error))
            return metafile_bytes


def _inkscape_environment(directory: str) -> dict[str, str]:
    """Inkscape keeps its profile and caches in the conversion's own folder, never the user's."""
    environment = dict(os.environ)
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "INKSCAPE_PROFILE_DIR"):
        environment[name] = directory
    return environment


def _base64_text(data: bytes) -> str:
    return base64.b64encode(data).decode("ascii")
