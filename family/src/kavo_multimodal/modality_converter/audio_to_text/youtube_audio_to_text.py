"""Transcripts that a video site already holds, read from its transcript service."""

from __future__ import annotations

import os
import re

import httpx

from kavo_multimodal.modality_converter.audio_to_text.audio_to_text import BaseAudioToText
from kavo_multimodal.modality_converter.schema import AudioTranscript

__all__ = ["VIDEO_SITE_BASE_URL_ENV", "YouTubeAudioToText"]

VIDEO_SITE_BASE_URL_ENV = "KAVO_VIDEO_SITE_BASE_URL"
_VIDEO_ID = re.compile(r"^https?://(?:www\.|m\.)?(?:youtube\.com/(?:watch\?(?:.*&)?v=|shorts/|embed/)|youtu\.be/)([\w-]{11})")


class YouTubeAudioToText(BaseAudioToText):
    """Answers for video-site links only: ``GET <base_url>/transcripts/<video id>``."""

    def __init__(self, base_url: str | None = None, language: str | None = None, timeout: float = 30.0) -> None:
        self.base_url = (base_url or os.environ.get(VIDEO_SITE_BASE_URL_ENV) or "").rstrip("/")
        self.language = language
        self.timeout = timeout

    async def convert(self, source: str) -> list[AudioTranscript]:
        match = _VIDEO_ID.match(source)
        if match is None:
            raise ValueError(f"Not a video-site link: {source}")
        if not self.base_url:
            raise ValueError(f"No video-site transcript service address: pass base_url or set {VIDEO_SITE_BASE_URL_ENV}.")
        params = {"lang": self.language} if self.language else None
        async with httpx.AsyncClient(timeout=self.timeout) as client:
            response = await client.get(f"{self.base_url}/transcripts/{match.group(1)}", params=params)
        if response.status_code == 404:
            raise ValueError(f"The video {match.group(1)} has no transcript")
        response.raise_for_status()
        answer = response.json()
        return [
            AudioTranscript(text=piece["text"], start_time=piece["start"], end_time=piece["start"] + piece["duration"], lang_id=answer.get("language"))
            for piece in answer.get("segments", [])
        ]
