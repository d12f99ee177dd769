"""A local web site for the download and fetch tests: files, header variants, ranges and failures.

Each path serves one ``Page``. The site records every request (path and headers) and counts the
requests in flight, so a test can check what the client sent and how many it sent at once.
"""

from __future__ import annotations

import gzip
import re
import threading
import time
from dataclasses import dataclass, field
from typing import Any

from standin_http import JsonHandler, StandinServer

RANGE_HONOUR = "honour"  # 206 from the asked offset
RANGE_IGNORE = "ignore"  # 200 with the whole body
RANGE_WRONG = "wrong"  # 206 from byte 0, whatever was asked


@dataclass
class Page:
    body: bytes = b""
    status: int = 200
    headers: dict[str, str] = field(default_factory=dict)
    range_mode: str = RANGE_HONOUR
    # The first ``cuts`` answers close the connection after ``cut_after`` body bytes.
    cut_after: int | None = None
    cuts: int = 0
    # The first ``failures`` answers carry ``fail_status`` instead of the page.
    fail_status: int = 503
    failures: int = 0
    delay: float = 0.0
    redirect: str | None = None
    # Bodies coded with gzip for clients that accept it.
    gzip_when_accepted: bool = False
    # A chunked body that never ends.
    endless: bool = False


@dataclass
class SeenRequest:
    method: str
    path: str
    headers: dict[str, str]


class _SiteHandler(JsonHandler):
    protocol_version = "HTTP/1.1"
    server: WebSiteStandin

    def do_GET(self) -> None:  # noqa: N802 - the base class's naming
        self._serve()

    def do_HEAD(self) -> None:  # noqa: N802
        self._serve()

    def do_POST(self) -> None:  # noqa: N802
        self._serve()

    def _serve(self) -> None:
        self.read_request()
        site = self.server
        with site.lock:
            site.in_flight += 1
            site.max_in_flight = max(site.max_in_flight, site.in_flight)
            site.requests.append(SeenRequest(self.command, self.route, dict(self.headers.items())))
            page = site.pages.get(self.route)
            failing = page is not None and page.failures > 0
            cutting = page is not None and page.cuts > 0 and page.cut_after is not None
            if failing:
                page.failures -= 1
            elif cutting:
                page.cuts -= 1
        try:
            if page is None:
                self._send(404, b"not found", {"Content-Type": "text/plain"})
            elif failing:
                self._send(page.fail_status, b"try later", {"Content-Type": "text/plain"})
            else:
                if page.delay:
                    time.sleep(page.delay)
                self._send_page(page, cutting)
        finally:
            with site.lock:
                site.in_flight -= 1

    def _send_page(self, page: Page, cutting: bool) -> None:
        if page.redirect is not None:
            self._send(302, b"", {"Location": page.redirect})
            return
        if page.endless:
            self._send_endless(page)
            return
        body, status, headers = page.body, page.status, dict(page.headers)
        if page.gzip_when_accepted and "gzip" in self.headers.get("Accept-Encoding", ""):
            body = gzip.compress(body)
            headers["Content-Encoding"] = "gzip"
        start = _range_start(self.headers.get("Range", ""))
        if start is not None and status == 200 and page.range_mode != RANGE_IGNORE:
            offset = 0 if page.range_mode == RANGE_WRONG else start
            headers["Content-Range"] = f"bytes {offset}-{len(body) - 1}/{len(body)}"
            body, status = body[offset:], 206
        self._send(status, body, headers, cut_after=page.cut_after if cutting else None)

    def _send(self, status: int, body: bytes, headers: dict[str, str], cut_after: int | None = None) -> None:
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        if cut_after is not None:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if cut_after is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:cut_after])
        self.wfile.flush()
        self.close_connection = True

    def _send_endless(self, page: Page) -> None:
        self.send_response(200)
        for name, value in page.headers.items():
            self.send_header(name, value)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b"x" * 65536
        frame = f"{len(chunk):x}\r\n".encode() + chunk + b"\r\n"
        try:
            while not self.server.stopping.is_set():
                self.wfile.write(frame)
        except OSError:
            pass
        self.close_connection = True


def _range_start(header: str) -> int | None:
    match = re.fullmatch(r"bytes=(\d+)-", header.strip())
    return int(match.group(1)) if match else None


class WebSiteStandin(StandinServer):
    """The site; ``add`` registers a page, ``reset`` forgets pages and requests between tests."""

    def __init__(self, port: int = 0) -> None:
        super().__init__(_SiteHandler, port)
        self.pages: dict[str, Page] = {}
        self.requests: list[SeenRequest] = []
        self.in_flight = 0
        self.max_in_flight = 0
        self.stopping = threading.Event()

    def add(self, path: str, body: bytes = b"", **settings: Any) -> str:
        """Serve ``body`` at ``path`` with the given ``Page`` settings; answer the page's URL."""
        with self.lock:
            self.pages[path] = Page(body=body, **settings)
        return self.url + path

    def requests_to(self, path: str) -> list[SeenRequest]:
        with self.lock:
            return [request for request in self.requests if request.path == path]

    def reset(self) -> None:
        with self.lock:
            self.pages.clear()
            self.requests.clear()
            self.max_in_flight = self.in_flight

    def stop(self) -> None:
        self.stopping.set()
        super().stop()


def sitemap_xml(locations: list[str], alternates: dict[str, list[str]] | None = None) -> bytes:
    """A sitemap URL set listing ``locations``; ``alternates`` maps a location to its other-language URLs."""
    alternates = alternates or {}
    entries = []
    for location in locations:
        links = "".join(
            f'<xhtml:link rel="alternate" hreflang="x{number}" href="{href}"/>'
            for number, href in enumerate(alternates.get(location, []))
        )
        entries.append(f"<url><loc>{location}</loc>{links}</url>")
    return (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9" xmlns:xhtml="http://www.w3.org/1999/xhtml">'
        + "".join(entries)
        + "</urlset>"
    ).encode()


def sitemap_index_xml(sitemaps: list[str]) -> bytes:
    """A sitemap index naming ``sitemaps``."""
    entries = "".join(f"<sitemap><loc>{location}</loc></sitemap>" for location in sitemaps)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>'
        f'<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">{entries}</sitemapindex>'
    ).encode()


def add_html(site: WebSiteStandin, path: str, body: str, **settings: Any) -> str:
    """Serve ``body`` at ``path`` as UTF-8 HTML; answer the page's URL."""
    settings.setdefault("headers", {"Content-Type": "text/html; charset=utf-8"})
    return site.add(path, body.encode(), **settings)


def add_sitemap(site: WebSiteStandin, path: str, xml: bytes, gzipped: bool = False) -> str:
    """Serve a sitemap document, as a gzip file when ``gzipped``; answer its URL."""
    if gzipped:
        return site.add(path, gzip.compress(xml), headers={"Content-Type": "application/gzip"})
    return site.add(path, xml, headers={"Content-Type": "application/xml"})
