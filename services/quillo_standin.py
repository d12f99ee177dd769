"""Stand-in of the Quillo web service: token authentication and the page fetch.

``POST /v1/auth/token`` trades the account token for an access token; ``POST /v1/web/page``
answers the page export with its six top-level keys. ``script([503, 200, ...])`` sets the
statuses of the next fetches (``STALL`` holds its answer back until the stand-in is reset, at most
``stall_seconds``, so that any client time-out runs out first however busy the machine is).
"""

from __future__ import annotations

import secrets
import threading
from typing import Any

from standin_http import JsonHandler, StandinServer

STALL = "stall"


class _QuilloHandler(JsonHandler):
    server: QuilloStandin

    def do_POST(self) -> None:  # noqa: N802 - the base class's naming
        self.read_request()
        site = self.server
        body = self.json_body()
        with site.lock:
            site.calls.append((self.route, body))
        if self.route == "/v1/auth/token":
            self._authenticate(body)
        elif self.route == "/v1/web/page":
            self._fetch(body)
        else:
            self.reply(404, {"detail": "Not Found"})

    def _authenticate(self, body: dict[str, Any]) -> None:
        site = self.server
        if body.get("token") != site.token:
            self.reply(401, {"detail": "Invalid token"})
            return
        access = secrets.token_hex(8)
        with site.lock:
            site.access_tokens.add(access)
        self.reply(200, {"access_token": access})

    def _fetch(self, body: dict[str, Any]) -> None:
        site = self.server
        access = self.headers.get("Authorization", "").removeprefix("Bearer ")
        with site.lock:
            known = access in site.access_tokens
            step = site.scripts.pop(0) if site.scripts else 200
            site.fetches.append(body)
            released = site.released
        if not known:
            self.reply(401, {"detail": "Not authenticated"})
        elif isinstance(step, int) and step != 200:
            self.reply(step, {"detail": f"scripted {step}"})
        else:
            if step == STALL:
                released.wait(site.stall_seconds)
            self.reply(200, page_export(body))


def page_export(request: dict[str, Any]) -> dict[str, Any]:
    source = request.get("source", "")
    return {
        "fetched_at": "2026-01-05T08:00:00Z",
        "source": source,
        "metadata": {"title": "Peraturan Menteri – ringkasan", "status": 200},
        "markdown": "# Peraturan Menteri\n\nPasal 1 ketentuan umum.",
        "json": {"requested_schema": request.get("json_schema")},
        "html": "<h1>Peraturan Menteri</h1>" if request.get("return_html") else None,
    }


class QuilloStandin(StandinServer):
    def __init__(self, token: str, port: int = 0) -> None:
        super().__init__(_QuilloHandler, port)
        self.token = token
        self.stall_seconds = 60.0
        self.released = threading.Event()
        self.access_tokens: set[str] = set()
        self.calls: list[tuple[str, Any]] = []
        self.fetches: list[dict[str, Any]] = []
        self.scripts: list[Any] = []

    def script(self, steps: list[Any]) -> None:
        with self.lock:
            self.scripts = list(steps)

    def reset(self) -> None:
        with self.lock:
            self.released.set()
            self.released = threading.Event()
            self.calls.clear()
            self.fetches.clear()
            self.scripts = []
