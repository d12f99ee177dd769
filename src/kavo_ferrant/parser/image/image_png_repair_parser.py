"""Makes base64 PNG media that Pillow refuses readable again by dropping their zTXt chunks."""

from __future__ import annotations

import base64
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager
from PIL import UnidentifiedImageError

from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.image.image_media import for_each_base64_image
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.image_utils import PNG_SIGNATURE, prepare_image_bytes_for_pil

_DATA_URL_HEAD = "data:"


class ImagePngRepairParser(BaseParser):
    """Repairs PNG media in `metadata.media`; every other medium passes unchanged."""

    @normalize_errors
    def __init__(self) -> None:
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        elements = Element.from_list_dict(loaded_elements)
        for element in elements:
            for_each_base64_image(element, self._repair_item)
        return Element.to_list_dict(elements)

    def _repair_item(self, item: dict[str, Any]) -> None:
        item["media_content"] = self._repair_image(item["media_content"], item["media_id"])

    def _repair_image(self, image_base64: str, media_id: str) -> str:
        prefix = None
        payload = image_base64
        if image_base64.startswith(_DATA_URL_HEAD) and "," in image_base64:
            prefix, payload = image_base64.split(",", 1)
        decoded = base64.b64decode(payload)
        if not decoded.startswith(PNG_SIGNATURE):
            return image_base64
        try:
            prepared = prepare_image_bytes_for_pil(decoded)
        except UnidentifiedImageError:
            self.logger.warning("Failed to repair PNG with id " + media_id)
            return image_base64
        if prepared == decoded:
            return image_base64
        self.logger.info("Repaired PNG with id " + media_id)
        repaired = base64.b64encode(prepared).decode("ascii")
        return repaired if prefix is None else prefix + "," + repaired
