"""A local stand-in of the Zyte API's extract endpoint, as scrapy-zyte-api calls it.

``POST /v1/extract`` with the API key as the basic-auth user and ``{"url", "browserHtml": true, ...}``;
the page is fetched from the (local) web and answered as ``{"url", "statusCode", "browserHtml"}``.
"""

from __future__ import annotations

import base64
import urllib.error
import urllib.request
from typing import Any
from urllib.parse import urlsplit

from standin_http import JsonHandler, StandinServer


class _ZyteHandler(JsonHandler):
    server: ZyteApiStandin

    def do_POST(self) -> None:  # noqa: N802 - the base class's naming
        self.read_request()
        site = self.server
        query = self.json_body()
        user = _basic_auth_user(self.headers.get("Authorization", ""))
        with site.lock:
            site.queries.append({"user": user, **query})
        if self.route != "/v1/extract":
            self.reply(404, {"type": "/not-found", "title": "Not found"})
        elif user != site.api_key:
            self.reply(401, {"type": "/auth/key-not-found", "title": "Authentication Key Not Found"})
        elif urlsplit(str(query.get("url", ""))).scheme not in ("http", "https"):
            self.reply(400, {"type": "/request/invalid", "title": "Invalid URL"})
        else:
            self.reply(200, _extract(query))


def _basic_auth_user(header: str) -> str | None:
    scheme, _, encoded = header.partition(" ")
    if scheme.lower() != "basic":
        return None
    return base64.b64decode(encoded).decode().partition(":")[0]


def _extract(query: dict[str, Any]) -> dict[str, Any]:
    url = query["url"]
    try:
        with urllib.request.urlopen(url, timeout=10) as response:  # noqa: S310 - http(s) checked above
            status, final_url, body = response.status, response.url, response.read()
    except urllib.error.HTTPError as error:
        status, final_url, body = error.code, url, error.read()
    answer: dict[str, Any] = {"url": final_url, "statusCode": status}
    if query.get("browserHtml"):
        answer["browserHtml"] = body.decode("utf-8", errors="replace")
    return answer


class ZyteApiStandin(StandinServer):
    """``api_url`` is what ``ZYTE_API_URL`` takes; ``queries`` records every request with its key user."""

    def __init__(self, api_key: str, port: int = 0) -> None:
        super().__init__(_ZyteHandler, port)
        self.api_key = api_key
        self.queries: list[dict[str, Any]] = []

    @property
    def api_url(self) -> str:
        return self.url + "/v1/"

    def reset(self) -> None:
        with self.lock:
            self.queries.clear()
