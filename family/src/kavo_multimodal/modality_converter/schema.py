"""Records that the audio and video converters return."""

from __future__ import annotations

from typing import Any

from pydantic import BaseModel, ConfigDict, Field

__all__ = ["AudioTranscript", "Keyframe", "Segment", "TextResult", "VideoCaptionMetadata"]


class AudioTranscript(BaseModel):
    """One timed piece of a transcript; times in seconds."""

    text: str
    start_time: float | None = None
    end_time: float | None = None
    lang_id: str | None = None


class TextResult(BaseModel):
    """A converter's text answer with what it reports beside it."""

    result: str = ""
    metadata: dict[str, Any] = Field(default_factory=dict)


class Keyframe(BaseModel):
    model_config = ConfigDict(extra="allow")

    time_offset: float
    caption: str = ""


class Segment(BaseModel):
    model_config = ConfigDict(extra="allow")

    segment_caption: list[str] = Field(default_factory=list)
    keyframes: list[Keyframe] = Field(default_factory=list)


class VideoCaptionMetadata(BaseModel):
    video_summary: str = ""
    segments: list[Segment] = Field(default_factory=list)
