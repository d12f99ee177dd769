"""A web page from a local site, fetched with the plain HTTP fetcher into a web-document JSON file."""

from __future__ import annotations

import sys
from pathlib import Path

from kavo_ferrant.downloader.html.requests_downloader import RequestsDownloader

PAGE = """<!DOCTYPE html>
<html><head><meta charset="windows-1252"><title>Peraturan Daerah</title></head>
<body><h1>Peraturan Daerah Kota Bandung</h1>
<p>Pasal 1 &mdash; Ketentuan umum: “retribusi” dan “pajak” daerah.</p></body></html>
"""


def show_web_page_fetch(root: Path, output: Path) -> None:
    sys.path.insert(0, str(root / "services"))
    from web_site_standin import WebSiteStandin

    site = WebSiteStandin().start()
    try:
        # Served in the page's own single-byte charset, declared only in its meta tag.
        url = site.add("/perda/1", PAGE.encode("cp1252"), headers={"Content-Type": "text/html"})
        (path,) = RequestsDownloader(timeout=10).download(url, str(output / "web"))
    finally:
        site.stop()
    print(f"fetched {url} into the web-document file {path}:")
    print(Path(path).read_text(encoding="utf-8"))
