"""Drops image elements whose picture is plain (hardly any grey-level variation) or too small."""

from __future__ import annotations

import asyncio
import contextvars
import io
import math
import threading
from collections.abc import Coroutine
from typing import Any, TypeVar

import numpy as np
from kavo_core.utils.logger_manager import LoggerManager
from kavo_multimodal.utils.image_utils import get_image_binary
from PIL import Image

from kavo_ferrant.model.element import IMAGE, Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors

logger = LoggerManager().get_logger(__name__)

_MAX_GREY = 255.0

Result = TypeVar("Result")


class ImagePlainSmallFilterParser(BaseParser):
    """Keeps every element but image elements that are plain or below the minimum size."""

    @normalize_errors
    def __init__(self, min_width: int = 4, min_height: int = 4, contrast_threshold: float = 0.05) -> None:
        super().__init__()
        self.min_width = min_width
        self.min_height = min_height
        self.contrast_threshold = contrast_threshold

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        elements = Element.from_list_dict(loaded_elements)
        with _FetchRunner() as runner:
            token = _CURRENT_RUNNER.set(runner)
            try:
                kept = [element for element in elements if element.structure != IMAGE or self._should_keep_image_element(element)]
            finally:
                _CURRENT_RUNNER.reset(token)
        return Element.to_list_dict(kept)

    def _should_keep_image_element(self, element: Element) -> bool:
        media = getattr(element.metadata, "media", None)
        if media and not self._has_meaningful_content(media[0]["media_content"]):
            logger.debug("Image has insufficient meaningful content")
            return False
        coordinates = getattr(element.metadata, "coordinates", None)
        if not coordinates:
            return True
        width, height = self._calculate_image_dimensions(coordinates)
        if width < self.min_width or height < self.min_height:
            logger.debug(f"Image too small: {width}x{height}, minimum: {self.min_width}x{self.min_height}")
            return False
        return True

    def _calculate_image_dimensions(self, coordinates: Any) -> tuple[int, int]:
        left, right, bottom, top = coordinates
        return int(abs(right - left)), int(abs(top - bottom))

    def _has_meaningful_content(self, media_content: str) -> bool:
        try:
            image_bytes = _run(get_image_binary(media_content))[0]
            with Image.open(io.BytesIO(image_bytes)) as picture:
                grey = np.asarray(picture.convert("L"))
            ratio = float(grey.std()) / _MAX_GREY if grey.size else math.nan
            if ratio <= self.contrast_threshold:
                logger.debug("Image has very low contrast: " + str(ratio))
                return False
            return ratio > self.contrast_threshold
        except Exception as error:
            logger.debug("Failed to analyze image content, assuming meaningful: " + str(error))
            return True


def _run(coroutine: Coroutine[Any, Any, Result]) -> Result:
    runner = _CURRENT_RUNNER.get()
    if runner is None:
        with _FetchRunner() as own:
            return own.run(coroutine)
    return runner.run(coroutine)


class _FetchRunner:
    """Drives the image fetches of one `parse`: an event loop of its own on the caller's thread,
    or, when that thread already runs a loop, on a worker thread that lives for the call."""

    def __enter__(self) -> _FetchRunner:
        self._loop = asyncio.new_event_loop()
        self._thread: threading.Thread | None = None
        if _loop_running():
            self._thread = threading.Thread(target=self._loop.run_forever, name="image-fetch", daemon=True)
            self._thread.start()
        return self

    def run(self, coroutine: Coroutine[Any, Any, Result]) -> Result:
        if self._thread is None:
            return self._loop.run_until_complete(coroutine)
        return asyncio.run_coroutine_threadsafe(coroutine, self._loop).result()

    def __exit__(self, *exc_info: object) -> None:
        self.run(self._loop.shutdown_asyncgens())
        if self._thread is not None:
            self._loop.call_soon_threadsafe(self._loop.stop)
            self._thread.join()
        self._loop.close()


_CURRENT_RUNNER: contextvars.ContextVar[_FetchRunner | None] = contextvars.ContextVar("image_fetch_runner", default=None)


def _loop_running() -> bool:
    try:
        asyncio.get_running_loop()
    except RuntimeError:
        return False
    return True
