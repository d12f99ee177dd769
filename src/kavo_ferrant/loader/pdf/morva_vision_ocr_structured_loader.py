"""What the structured vision OCR loaders share: their raw loader and the call that reaches it."""

from __future__ import annotations

from typing import Any

from kavo_core.logging import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.pdf.morva_vision_ocr_raw_loader import RAW_LOADER_KEYS, MORVAVisionOCRRawLoader


class MORVAVisionOCRStructuredLoader(BaseLoader):
    """A loader that turns a vision OCR answer into elements; the answer comes from its raw loader
    unless the call brings one as `raw_output`."""

    def __init__(self, raw_loader: MORVAVisionOCRRawLoader, raw_cache_class: type | None = None) -> None:
        self.raw_loader = raw_loader
        self._raw_cache_class = raw_cache_class
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def _raw_output(self, source: str, kwargs: dict[str, Any]) -> dict[str, Any]:
        """The call's `raw_output` when not empty, else the raw loader's answer, with a fresh cache
        object of the cache class when one is set; only the raw loader's own keywords go along."""
        raw_output = kwargs.get("raw_output")
        if raw_output:
            return raw_output
        forwarded = {name: value for name, value in kwargs.items() if name in RAW_LOADER_KEYS}
        if self._raw_cache_class is not None:
            forwarded["cache"] = self._raw_cache_class(**kwargs.get("raw_cache_kwargs", {}))
        self.logger.info("Loading document using MORVA Vision OCR Raw Loader.")
        raw_output = self.raw_loader.load(source=source, **forwarded)
        self.logger.info("Raw output loaded successfully.")
        return raw_output
