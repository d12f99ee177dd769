"""A local stand-in of the Firecrawl scrape endpoint (``POST /v2/scrape``) that the Firecrawl client calls.

It checks the bearer key and the request body, fetches the asked page itself (from the local test
site) and answers ``{"success": true, "data": {...}}`` with one entry per format asked for, plus the
page's metadata. Every request body with the right key is recorded for the tests.
"""

from __future__ import annotations

import base64
import html
import re
import urllib.error
import urllib.request
import uuid
from typing import Any
from urllib.parse import urljoin, urlsplit, urlunsplit

from standin_http import JsonHandler, StandinServer

FORMATS = {"markdown", "html", "rawHtml", "links", "images", "summary", "json", "screenshot", "screenshot@fullPage"}
_SCRIPTS_AND_STYLES = re.compile(r"<(script|style)\b.*?</\1\s*>", re.IGNORECASE | re.DOTALL)
_TAGS = re.compile(r"<[^>]+>")
_HREFS = re.compile(r"""<a\b[^>]*\bhref\s*=\s*["']([^"']+)["']""", re.IGNORECASE)
_IMAGES = re.compile(r"""<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["']""", re.IGNORECASE)
_TITLE = re.compile(r"<title[^>]*>(.*?)</title\s*>", re.IGNORECASE | re.DOTALL)
_CHARSET = re.compile(r"charset=([\w-]+)", re.IGNORECASE)


class _ScrapeHandler(JsonHandler):
    server: FirecrawlStandin

    def do_POST(self) -> None:  # noqa: N802 - the base class's naming
        self.read_request()
        if self.route != "/v2/scrape":
            self.reply(404, {"success": False, "error": f"no endpoint {self.route}"})
            return
        if self.headers.get("Authorization") != f"Bearer {self.server.api_key}":
            self.reply(401, {"success": False, "error": "Unauthorized: Invalid token"})
            return
        try:
            body = self.json_body()
            with self.server.lock:
                self.server.bodies.append(body)
            url, formats = _checked(body)
        except ValueError as error:
            self.reply(400, {"success": False, "error": "Bad Request", "details": str(error)})
            return
        try:
            status, content_type, page = _fetch(url)
        except (OSError, urllib.error.URLError) as error:
            self.reply(500, {"success": False, "error": f"Could not fetch {url}: {error}"})
            return
        data = _document(url, status, content_type, page, formats)
        data.update(self.server.extra_data)
        self.reply(200, {"success": True, "data": data})


def _checked(body: Any) -> tuple[str, list[str]]:
    """The page URL and the format names of a scrape body, or ``ValueError`` naming what is wrong."""
    if not isinstance(body, dict):
        raise ValueError("the body must be a JSON object")
    url = body.get("url")
    if not isinstance(url, str) or urlsplit(url).scheme not in ("http", "https"):
        raise ValueError(f"url must be an http or https address, got {url!r}")
    formats = body.get("formats", ["markdown"])
    if not isinstance(formats, list) or not formats:
        raise ValueError(f"formats must be a non-empty list, got {formats!r}")
    names = [item.get("type") if isinstance(item, dict) else item for item in formats]
    unknown = [name for name in names if name not in FORMATS]
    if unknown:
        raise ValueError(f"unknown formats {unknown}")
    return url, names


def _fetch(url: str) -> tuple[int, str, str]:
    try:
        with urllib.request.urlopen(_request(url), timeout=10) as response:  # noqa: S310 - the scheme was checked
            status, content_type, raw = response.status, response.headers.get("Content-Type", ""), response.read()
    except urllib.error.HTTPError as error:
        status, content_type, raw = error.code, error.headers.get("Content-Type", ""), error.read()
    charset = _CHARSET.search(content_type)
    return status, content_type, raw.decode(charset.group(1) if charset else "utf-8", errors="replace")


def _request(url: str) -> urllib.request.Request:
    """The request for a URL; its user information, which urllib cannot send, goes as Basic credentials."""
    parts = urlsplit(url)
    request = urllib.request.Request(urlunsplit(parts._replace(netloc=parts.netloc.rpartition("@")[2])))
    if parts.username is not None:
        pair = f"{parts.username}:{parts.password or ''}".encode()
        request.add_header("Authorization", "Basic " + base64.b64encode(pair).decode())
    return request


def _document(url: str, status: int, content_type: str, page: str, formats: list[str]) -> dict[str, Any]:
    cleaned = _SCRIPTS_AND_STYLES.sub("", page)
    text = " ".join(html.unescape(_TAGS.sub(" ", _TITLE.sub("", cleaned))).split())
    title_match = _TITLE.search(page)
    title = " ".join(html.unescape(title_match.group(1)).split()) if title_match else ""
    by_format: dict[str, Any] = {
        "markdown": (f"# {title}\n\n" if title else "") + text,
        "html": cleaned,
        "rawHtml": page,
        "links": [urljoin(url, href) for href in _HREFS.findall(page)],
        "images": [urljoin(url, src) for src in _IMAGES.findall(page)],
        "summary": text[:200],
        "json": {"title": title},
        "screenshot": f"https://screenshots.standin.invalid/{uuid.uuid4().hex}.png",
    }
    data = {name: by_format[name.split("@")[0]] for name in formats}
    data["metadata"] = {
        "title": title,
        "sourceURL": url,
        "url": url,
        "statusCode": status,
        "contentType": content_type,
        "scrapeId": str(uuid.uuid4()),
        "creditsUsed": 1,
    }
    return data


class FirecrawlStandin(StandinServer):
    """The scrape endpoint for one key; ``extra_data`` adds entries to every answer's data."""

    def __init__(self, api_key: str, port: int = 0) -> None:
        super().__init__(_ScrapeHandler, port)
        self.api_key = api_key
        self.bodies: list[dict[str, Any]] = []
        self.extra_data: dict[str, Any] = {}

    def reset(self) -> None:
        with self.lock:
            self.bodies.clear()
            self.extra_data = {}
