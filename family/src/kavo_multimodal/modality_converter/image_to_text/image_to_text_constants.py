"""Values shared by the image-to-text converters."""

from __future__ import annotations

__all__ = ["ImageToTextConstants"]


class ImageToTextConstants:
    NOT_GIVEN = "not given"
    """Stands for a context entry that the caller has no value for."""
