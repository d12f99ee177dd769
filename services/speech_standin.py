"""A local stand-in for an OpenAI-compatible speech-to-text service (``POST /v1/audio/transcriptions``).

It checks the bearer key, reads the multipart upload, and answers the scripted verbose-JSON
transcript (segments with start, end and text, and the language). Every request is recorded with
what the upload held; a WAV upload is read for its rate, channels, sample width and frame count.
Keys are compared, never recorded or logged.
"""

from __future__ import annotations

import io
import wave
from dataclasses import dataclass
from email.parser import BytesParser
from email.policy import HTTP
from typing import Any

from standin_http import JsonHandler, StandinServer

TRANSCRIPTIONS_ROUTE = "/v1/audio/transcriptions"


@dataclass
class Upload:
    filename: str
    size: int
    fields: dict[str, str]
    key_accepted: bool
    wav: dict[str, int] | None  # rate, channels, sample_width, frames


class SpeechStandin(StandinServer):
    def __init__(self, api_key: str, port: int = 0) -> None:
        super().__init__(SpeechHandler, port)
        self.api_key = api_key
        self.uploads: list[Upload] = []
        self.reset()

    def reset(self) -> None:
        with self.lock:
            self.uploads.clear()
            self.segments: list[dict[str, Any]] = [{"start": 0.0, "end": 1.0, "text": " halo"}]
            self.language = "id"
            self.fail_status: int | None = None

    def script(self, segments: list[dict[str, Any]], language: str = "id") -> None:
        with self.lock:
            self.segments = segments
            self.language = language


class SpeechHandler(JsonHandler):
    server: SpeechStandin

    def do_POST(self) -> None:  # noqa: N802 - the base class's naming
        self.read_request()
        if self.route != TRANSCRIPTIONS_ROUTE:
            self.reply(404, {"error": {"message": f"no route {self.route}"}})
            return
        accepted = self.headers.get("Authorization") == f"Bearer {self.server.api_key}"
        upload = _upload(self.headers.get("Content-Type", ""), self.raw_body, accepted)
        with self.server.lock:
            self.server.uploads.append(upload)
            segments, language, fail = list(self.server.segments), self.server.language, self.server.fail_status
        if not accepted:
            self.reply(401, {"error": {"message": "Incorrect API key provided", "type": "invalid_request_error"}})
        elif upload is None or not upload.size:
            self.reply(400, {"error": {"message": "no file in the request", "type": "invalid_request_error"}})
        elif fail is not None:
            self.reply(fail, {"error": {"message": "scripted failure", "type": "server_error"}})
        else:
            text = "".join(segment["text"] for segment in segments).strip()
            self.reply(200, {"task": "transcribe", "language": language, "text": text, "segments": segments})


def _upload(content_type: str, body: bytes, accepted: bool) -> Upload | None:
    message = BytesParser(policy=HTTP).parsebytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    if not message.is_multipart():
        return None
    fields: dict[str, str] = {}
    filename, data = "", b""
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        payload = part.get_payload(decode=True) or b""
        if part.get_filename():
            filename, data = part.get_filename(), payload
        elif name:
            fields[name] = payload.decode()
    return Upload(filename=filename, size=len(data), fields=fields, key_accepted=accepted, wav=_wav_facts(data))


def _wav_facts(data: bytes) -> dict[str, int] | None:
    if not data.startswith(b"RIFF"):
        return None
    try:
        with wave.open(io.BytesIO(data)) as wav:
            return {"rate": wav.getframerate(), "channels": wav.getnchannels(), "sample_width": wav.getsampwidth(), "frames": wav.getnframes()}
    except (wave.Error, EOFError):
        return None
