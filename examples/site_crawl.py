"""A local site's sitemap links listed, then its pages downloaded by the sitemap spider."""

from __future__ import annotations

import json
import sys
from pathlib import Path

from kavo_ferrant.downloader.html import HTMLDownloader
from kavo_ferrant.downloader.html.scraper import web_scraper_executor

PLAIN_HTTP = "scrapy.core.downloader.handlers.http11.HTTP11DownloadHandler"
# The demo's pages need no rendering: plain HTTP, all at once, and a quiet crawl log.
SETTINGS = {"DOWNLOAD_HANDLERS": {"http": PLAIN_HTTP, "https": PLAIN_HTTP}, "AUTOTHROTTLE_ENABLED": False,
            "LOG_LEVEL": "WARNING"}
PAGES = {
    "/perda/2024/1": "<h1>Peraturan Daerah Nomor 1 Tahun 2024</h1><p>Pasal 1 Ketentuan umum.</p>",
    "/perda/2024/2": "<h1>Peraturan Daerah Nomor 2 Tahun 2024</h1><p>Pasal 1 Retribusi daerah.</p>",
    "/perda/2024/3": "<h1>Peraturan Daerah Nomor 3 Tahun 2024</h1><p>Pasal 1 Pajak daerah.</p>",
}


def show_sitemap_crawl(root: Path, output: Path) -> None:
    sys.path.insert(0, str(root / "services"))
    from web_site_standin import WebSiteStandin, add_html, add_sitemap, sitemap_index_xml, sitemap_xml

    site = WebSiteStandin().start()
    # The executor's connectivity probe asks the local site instead of a public one.
    web_scraper_executor.CONNECTIVITY_PROBE_URL = site.url + "/"
    try:
        pages = [add_html(site, path, body) for path, body in PAGES.items()]
        urlset = add_sitemap(site, "/sitemap-perda.xml.gz", sitemap_xml(pages), gzipped=True)
        add_sitemap(site, "/sitemap_index.xml", sitemap_index_xml([urlset]))
        robots = site.add("/robots.txt", f"Sitemap: {site.url}/sitemap_index.xml\n".encode())
        folder = output / "site"
        folder.mkdir(parents=True, exist_ok=True)
        downloader = HTMLDownloader(custom_settings=SETTINGS, include_markdown=True)
        downloader.download_sitemap_links(robots, str(folder))
        listing = max(folder.glob("*_sitemap_links*.txt"), key=lambda path: path.stat().st_mtime)
        print(f"sitemap links of {robots} in {listing.name}:")
        for line in listing.read_text(encoding="utf-8").splitlines():
            print(f"  {line}")
        paths = downloader.download_sitemap(robots, str(folder / "pages"))
    finally:
        site.stop()
    print(f"downloaded {len(paths)} pages through the sitemap spider:")
    for path in sorted(paths):
        document = json.loads(Path(path).read_text(encoding="utf-8"))
        print(f"  {Path(path).name}: {document['markdown'].splitlines()[0]}")
