"""HTMLDownloader.download_sitemap over 2,000 local pages listed by a sitemap index of four gzipped
URL sets, against a minimal Scrapy SitemapSpider run by CrawlerProcess in a subprocess with the
same settings (the floor), both timed whole: process start, transfer and, for the downloader, the
2,000 web-document files. Target: within 1.3 times the floor.

Printed beside: the peak of requests in flight that the site saw in both runs and in a run with
CONCURRENT_REQUESTS 32 over 400 slower pages (which must be reached and not passed), and the browser road on 40 pages
against the same crawl without the browser (no target)."""

from __future__ import annotations

import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
from pathlib import Path

from _figures import report

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "services"))

from web_site_standin import WebSiteStandin, add_html, add_sitemap, sitemap_index_xml, sitemap_xml  # noqa: E402

from kavo_ferrant.downloader.html import HTMLDownloader  # noqa: E402
from kavo_ferrant.downloader.html.scraper import web_scraper_executor  # noqa: E402
from kavo_ferrant.downloader.html.scraper.scraper.spiders import CrawlSitemapSpider  # noqa: E402

PAGES = 2000
SETS = 4
BROWSER_PAGES = 40
TIME_TARGET = 1.3
# Each page answers after a few milliseconds, so that requests overlap as they would on a real site.
PAGE_DELAY = 0.005
# The run with CONCURRENT_REQUESTS 32 holds each page longer, so that every slot the setting
# allows is taken before the first answers come back however fast the crawl's own work is.
WIDE_PAGES = 400
WIDE_PAGE_DELAY = 0.1
PLAIN_HTTP = "scrapy.core.downloader.handlers.http11.HTTP11DownloadHandler"
SETTINGS = {"DOWNLOAD_HANDLERS": {"http": PLAIN_HTTP, "https": PLAIN_HTTP}, "LOG_LEVEL": "WARNING"}
WIDE = {"CONCURRENT_REQUESTS": 32, "CONCURRENT_REQUESTS_PER_DOMAIN": 32, "AUTOTHROTTLE_ENABLED": False}

PEER = textwrap.dedent(
    """
    import sys
    from scrapy.crawler import CrawlerProcess
    from scrapy.spiders import SitemapSpider

    class LengthSpider(SitemapSpider):
        name = "lengths"
        sitemap_urls = [sys.argv[1]]
        lengths = {}

        def parse(self, response):
            self.lengths[response.url] = len(response.body)

    process = CrawlerProcess(eval(sys.argv[2]))
    process.crawl(LengthSpider)
    process.start()
    print(len(LengthSpider.lengths))
    """
)


def build_site(site: WebSiteStandin, pages: int, prefix: str, delay: float = PAGE_DELAY) -> str:
    urls = [
        add_html(site, f"/{prefix}/page-{n}", f"<html><body><h1>Page {n}</h1><p>{'text ' * 200}</p></body></html>", delay=delay)
        for n in range(pages)
    ]
    sets = [
        add_sitemap(site, f"/{prefix}/sitemap-{n}.xml.gz", sitemap_xml(urls[n::SETS]), gzipped=True) for n in range(SETS)
    ]
    return add_sitemap(site, f"/{prefix}/sitemap_index.xml", sitemap_index_xml(sets))


def timed_download(site: WebSiteStandin, index: str, settings: dict) -> tuple[float, int, int]:
    output = tempfile.mkdtemp(prefix="sitemap-crawl-")
    try:
        site.max_in_flight = 0
        start = time.perf_counter()
        paths = HTMLDownloader().download_sitemap(index, output, custom_settings=settings)
        return time.perf_counter() - start, len(paths), site.max_in_flight
    finally:
        shutil.rmtree(output)


def timed_peer(site: WebSiteStandin, index: str, settings: dict) -> tuple[float, int, int]:
    site.max_in_flight = 0
    start = time.perf_counter()
    result = subprocess.run([sys.executable, "-c", PEER, index, repr(settings)], capture_output=True, text=True, check=True)
    return time.perf_counter() - start, int(result.stdout.strip().splitlines()[-1]), site.max_in_flight


def main() -> int:
    site = WebSiteStandin().start()
    web_scraper_executor.CONNECTIVITY_PROBE_URL = site.url + "/"
    try:
        index = build_site(site, PAGES, "bench")
        # The peer runs with the sitemap spider's own settings, overridden as the downloader's are.
        peer_settings = {**CrawlSitemapSpider.custom_settings, **SETTINGS}
        peer_time, peer_pages, peer_peak = timed_peer(site, index, peer_settings)
        ours_time, ours_pages, ours_peak = timed_download(site, index, SETTINGS)
        ratio = ours_time / peer_time
        print(f"download_sitemap: {ours_pages} files in {ours_time:.2f} s, peak {ours_peak} requests in flight")
        print(f"Scrapy SitemapSpider in a subprocess: {peer_pages} pages in {peer_time:.2f} s, peak {peer_peak}")
        met = report("sitemap_crawl", "download_sitemap / CrawlerProcess", ratio, "<=", TIME_TARGET)
        print(f"ratio {ratio:.2f} (target <= {TIME_TARGET}): {'met' if met else 'MISSED'}")

        wide_index = build_site(site, WIDE_PAGES, "wide", WIDE_PAGE_DELAY)
        wide_time, wide_pages, wide_peak = timed_download(site, wide_index, {**SETTINGS, **WIDE})
        peak_met = report(
            "sitemap_crawl", "peak in flight equals CONCURRENT_REQUESTS 32", float(wide_peak == 32), ">=", 1.0
        )
        print(f"CONCURRENT_REQUESTS 32: {wide_pages} files in {wide_time:.2f} s, peak {wide_peak} in flight: "
              f"{'matches' if peak_met else 'DOES NOT MATCH'} the setting")

        browser_index = build_site(site, BROWSER_PAGES, "browser")
        chromium = shutil.which("chromium")
        if chromium is None:
            print("browser road: skipped, Debian's chromium is not installed")
        else:
            browser = {"PLAYWRIGHT_LAUNCH_OPTIONS": {"headless": True, "executable_path": chromium}, "LOG_LEVEL": "WARNING"}
            browser_time, browser_pages, browser_peak = timed_download(site, browser_index, browser)
            plain_time, plain_pages, _ = timed_download(site, browser_index, SETTINGS)
            print(f"browser road: {browser_pages} pages in {browser_time:.1f} s (peak {browser_peak} in flight); "
                  f"without the browser {plain_pages} pages in {plain_time:.2f} s")
        return 0 if met and peak_met else 1
    finally:
        site.stop()


if __name__ == "__main__":
    sys.exit(main())
