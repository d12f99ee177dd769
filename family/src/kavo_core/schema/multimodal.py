"""Media records carried by elements and chunks."""

from __future__ import annotations

import uuid
from enum import StrEnum

from pydantic import BaseModel, model_validator

__all__ = ["Media", "MediaContentType", "MediaType"]


class MediaType(StrEnum):
    IMAGE = "image"


class MediaContentType(StrEnum):
    BASE64 = "base64"
    URL = "url"


class Media(BaseModel):
    """One medium; without a given id it gets one made of its type and a fresh uuid."""

    media_id: str | None = None
    media_type: MediaType
    media_content: str
    media_content_type: MediaContentType

    @model_validator(mode="after")
    def _assign_media_id(self) -> Media:
        if self.media_id is None:
            self.media_id = f"{self.media_type}_{uuid.uuid4()}"
        return self
