"""The error of a video that could not be turned into audio."""

from __future__ import annotations


class VideoConversionError(Exception):
    """Raised when the audio track of a video cannot be extracted."""

    def __init__(self, video_path: str, cause: str) -> None:
        self.message = f"Video to audio conversion failed for '{video_path}': {cause}"
        super().__init__(self.message)
