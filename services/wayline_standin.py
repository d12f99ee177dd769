"""Stand-in of the Wayline crawl service: the data endpoint and the two scrape endpoints.

Every call needs the ``x-api-key`` header. A test scripts the answers of an endpoint with
``script(path, [503, 200, ...])`` (200 is the normal answer, ``NOT_JSON`` a body that is not
JSON, ``STALL`` an answer that comes after ``stall_seconds``) and reads what was asked in ``calls``.
"""

from __future__ import annotations

import time
from dataclasses import dataclass
from typing import Any
from urllib.parse import parse_qs, urlsplit

from standin_http import JsonHandler, StandinServer

DATA = "/api/v1/data"
SCRAPE = "/api/v1/scrape"
GENERAL_SCRAPE = "/api/v1/general-scrape"
NOT_JSON = "not-json"
STALL = "stall"


@dataclass
class WaylineCall:
    path: str
    query: dict[str, str]
    body: Any
    headers: dict[str, str]


class _WaylineHandler(JsonHandler):
    server: WaylineStandin

    def do_GET(self) -> None:  # noqa: N802 - the base class's naming
        self._answer({DATA})

    def do_POST(self) -> None:  # noqa: N802
        self._answer({SCRAPE, GENERAL_SCRAPE})

    def _answer(self, routes: set[str]) -> None:
        self.read_request()
        site = self.server
        with site.lock:
            site.calls.append(WaylineCall(self.route, _query(self.path), self.json_body(), dict(self.headers.items())))
            scripted = site.scripts.get(self.route)
            step = scripted.pop(0) if scripted else 200
        if self.route not in routes:
            self.reply(404, {"detail": "Not Found"})
        elif self.headers.get("x-api-key") != site.api_key:
            self.reply(401, {"detail": "Invalid API key"})
        elif step == NOT_JSON:
            self._send_text(b"<html>gateway hiccup</html>")
        elif isinstance(step, int) and step != 200:
            self.reply(step, {"detail": f"scripted {step}"})
        else:
            if step == STALL:
                time.sleep(site.stall_seconds)
            self.reply(200, site.payloads.get(self.route))

    def _send_text(self, body: bytes) -> None:
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def _query(path: str) -> dict[str, str]:
    """The query with its blank values, which tell "sent empty" from "not sent"."""
    return {key: values[-1] for key, values in parse_qs(urlsplit(path).query, keep_blank_values=True).items()}


class WaylineStandin(StandinServer):
    def __init__(self, api_key: str, port: int = 0) -> None:
        super().__init__(_WaylineHandler, port)
        self.api_key = api_key
        self.stall_seconds = 1.0
        self.calls: list[WaylineCall] = []
        self.scripts: dict[str, list[Any]] = {}
        self.payloads: dict[str, Any] = {}
        self.reset()

    def script(self, path: str, steps: list[Any]) -> None:
        with self.lock:
            self.scripts[path] = list(steps)

    def reset(self) -> None:
        with self.lock:
            self.calls.clear()
            self.scripts.clear()
            self.payloads = {
                DATA: {
                    "data": [{"url": "https://example.id/berita", "title": "Peraturan baru – ringkasan"}],
                    "metadata": {"page_size": 10, "page": 1, "total_pages": 1, "source_integrity": [], "total_items": 1},
                },
                SCRAPE: {"content": [{"type": "text", "text": "Pasal 1"}]},
                GENERAL_SCRAPE: {"content": [{"type": "article", "title": "Ringkasan"}]},
            }

    def endpoint(self, path: str) -> str:
        return self.url + path
