"""A local stand-in for a video site's transcript service: ``GET /transcripts/<video id>``.

Transcripts are scripted per video id as pieces of text with a start and a duration in seconds;
an unknown id answers 404.
"""

from __future__ import annotations

from typing import Any

from standin_http import JsonHandler, StandinServer

TRANSCRIPT_ROUTE = "/transcripts/"


class VideoSiteStandin(StandinServer):
    def __init__(self, port: int = 0) -> None:
        super().__init__(VideoSiteHandler, port)
        self.transcripts: dict[str, dict[str, Any]] = {}
        self.requested: list[str] = []

    def add_transcript(self, video_id: str, pieces: list[dict[str, Any]], language: str = "id") -> None:
        with self.lock:
            self.transcripts[video_id] = {"language": language, "segments": pieces}

    def reset(self) -> None:
        with self.lock:
            self.transcripts.clear()
            self.requested.clear()


class VideoSiteHandler(JsonHandler):
    server: VideoSiteStandin

    def do_GET(self) -> None:  # noqa: N802 - the base class's naming
        self.read_request()
        if not self.route.startswith(TRANSCRIPT_ROUTE):
            self.reply(404, {"error": f"no route {self.route}"})
            return
        video_id = self.route[len(TRANSCRIPT_ROUTE) :]
        with self.server.lock:
            self.server.requested.append(video_id)
            transcript = self.server.transcripts.get(video_id)
        if transcript is None:
            self.reply(404, {"error": f"no transcript for {video_id}"})
        else:
            self.reply(200, transcript)
