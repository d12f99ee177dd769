"""Image files: the MIME probe that tells them from other files."""

from __future__ import annotations

from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader


class ImageLoader(BaseLoader):
    """Recognises image files by the MIME type libmagic reports for their content."""

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        if not self.is_image_file(source):
            self.logger.error("File " + source + " is not a valid image file.")
            raise ValueError("File is not a valid image file.")
        raise NotImplementedError("Loading image files into elements is not available in this build.")

    def is_image_file(self, source: str) -> bool:
        """Whether libmagic reports an image MIME type for the file; never raises."""
        try:
            import magic

            mime_type = magic.from_file(source, mime=True)
            self.logger.info("MIME type of " + source + ": " + mime_type)
            return mime_type.startswith("image/")
        except Exception as error:
            self.logger.error("Error checking if file is a valid image file: " + str(error))
            return False
