"""Records of the multimodal package."""

from __future__ import annotations

from pydantic import BaseModel, ConfigDict, Field

__all__ = ["ConversionMetadata", "ConversionOutput"]


class ConversionMetadata(BaseModel):
    """What a converter reports beside its result; converters may add keys of their own."""

    model_config = ConfigDict(extra="allow")


class ConversionOutput(BaseModel):
    """A converter's answer: the converted text (captions one per line) and its metadata."""

    result: str = ""
    metadata: ConversionMetadata = Field(default_factory=ConversionMetadata)
