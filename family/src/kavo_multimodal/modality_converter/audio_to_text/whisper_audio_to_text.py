"""Transcription through an OpenAI-compatible speech-to-text service (``POST /audio/transcriptions``)."""

from __future__ import annotations

import base64
import binascii
import os
from typing import Any

import httpx

from kavo_multimodal.modality_converter.audio_to_text.audio_to_text import BaseAudioToText
from kavo_multimodal.modality_converter.schema import AudioTranscript

__all__ = ["SPEECH_BASE_URL_ENV", "WhisperAudioToText"]

SPEECH_BASE_URL_ENV = "KAVO_SPEECH_BASE_URL"
DEFAULT_MODEL = "whisper-1"
DEFAULT_TIMEOUT = 300.0


class WhisperAudioToText(BaseAudioToText):
    """Sends an audio (or video) file, or base64 audio, and reads the verbose JSON answer's segments.

    The service lives at ``base_url`` (with its version path, for example
    "http://127.0.0.1:8000/v1"), else at the address in ``KAVO_SPEECH_BASE_URL``.
    """

    def __init__(
        self,
        api_key: str | None = None,
        model: str = DEFAULT_MODEL,
        base_url: str | None = None,
        language: str | None = None,
        timeout: float = DEFAULT_TIMEOUT,
    ) -> None:
        if not api_key:
            raise ValueError("The Whisper converter needs an api_key; pass it in the configuration's kwargs.")
        address = base_url or os.environ.get(SPEECH_BASE_URL_ENV)
        if not address:
            raise ValueError(f"No speech-to-text service address: pass base_url or set {SPEECH_BASE_URL_ENV}.")
        self._api_key = api_key
        self.model = model
        self.base_url = address.rstrip("/")
        self.language = language
        self.timeout = timeout

    def __repr__(self) -> str:
        return f"{type(self).__name__}(model={self.model!r}, base_url={self.base_url!r})"

    async def convert(self, source: str) -> list[AudioTranscript]:
        name, data = _upload(source)
        fields: dict[str, Any] = {"model": self.model, "response_format": "verbose_json"}
        if self.language:
            fields["language"] = self.language
        async with httpx.AsyncClient(timeout=self.timeout) as client:
            response = await client.post(
                self.base_url + "/audio/transcriptions",
                headers={"Authorization": f"Bearer {self._api_key}"},
                data=fields,
                files={"file": (name, data)},
            )
        if response.status_code != 200:
            raise RuntimeError(f"The speech-to-text service answered {response.status_code}: {response.text[:200]}")
        answer = response.json()
        language = answer.get("language")
        return [
            AudioTranscript(text=segment["text"].strip(), start_time=segment.get("start"), end_time=segment.get("end"), lang_id=language)
            for segment in answer.get("segments", [])
        ]


def _upload(source: str) -> tuple[str, bytes]:
    """The file to send: a local file as it is, else base64 text (a WAV from the video loaders)."""
    if os.path.isfile(source):
        with open(source, "rb") as file:
            return os.path.basename(source), file.read()
    try:
        return "audio.wav", base64.b64decode(source, validate=True)
    except (binascii.Error, ValueError) as error:
        raise ValueError("Whisper transcribes a local audio or video file, or base64 audio; got neither") from error
