"""Plain (uncoded) errors of the loaders."""

from __future__ import annotations

from kavo_ferrant.loader.exception.video_conversion_error import VideoConversionError

__all__ = ["VideoConversionError"]
