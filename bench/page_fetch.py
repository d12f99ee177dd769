"""Page fetchers against their floors on the local web site, in one run.

- RequestsDownloader over 300 pages of 20 KB to 2 MB, against a plain requests session that gets
  each page and writes the same two-key JSON with json.dump.
- PlaywrightDownloader over 20 pages, against Playwright's own sync API doing the same launch,
  navigation, content() and close per page on the same Chromium (Debian's), writing the same JSON.

The site runs in a child process. Targets: within 1.2 and 1.1 times the floor.
"""

from __future__ import annotations

import json
import math
import os
import shutil
import sys
from collections.abc import Callable
from datetime import datetime

import requests
from playwright.sync_api import sync_playwright

from _figures import report
from _local_site import SERVE_FLAG, serve_until_closed, site_in_child, start_site, timed

from kavo_ferrant.downloader.html.playwright_downloader import PlaywrightDownloader
from kavo_ferrant.downloader.html.requests_downloader import RequestsDownloader

PLAIN_PAGES, SMALLEST, LARGEST = 300, 20 * 1000, 2 * 1000 * 1000
BROWSER_PAGES, BROWSER_PAGE_SIZE = 20, 20 * 1000
# "load" rather than the default "networkidle": its fixed 500 ms quiet period would dilute the ratio.
WAIT_UNTIL = "load"
PLAIN_TARGET, BROWSER_TARGET = 1.2, 1.1
PARAGRAPH = "<p>Pasal {n}: ketentuan umum peraturan daerah — retribusi, pajak dan izin usaha.</p>\n"


def page_sizes() -> list[int]:
    """Sizes spread evenly on a log scale from the smallest to the largest."""
    step = math.log(LARGEST / SMALLEST) / (PLAIN_PAGES - 1)
    return [round(SMALLEST * math.exp(step * n)) for n in range(PLAIN_PAGES)]


def page(size: int) -> bytes:
    head = b"<!DOCTYPE html><html><head><title>Peraturan</title></head><body>\n"
    paragraphs = (PARAGRAPH.format(n=n).encode() for n in range(size // 60 + 1))
    body = head + b"".join(paragraphs)
    return body[: size - len(b"</body></html>")] + b"</body></html>"


def serve() -> None:
    """Child mode: serve both page sets."""
    site = start_site()
    html = {"Content-Type": "text/html; charset=utf-8"}
    for n, size in enumerate(page_sizes()):
        site.add(f"/plain/{n}.html", page(size), headers=html)
    for n in range(BROWSER_PAGES):
        site.add(f"/browser/{n}.html", page(BROWSER_PAGE_SIZE), headers=html)
    serve_until_closed(site)


def record(url: str, content: str) -> dict:
    loaded = datetime.now().strftime("%Y-%m-%d %H:%M:%S")
    return {"element_metadata": {"source": url, "source_type": "html", "loaded_datetime": loaded}, "content": content}


def write(folder: str, n: int, document: dict) -> None:
    with open(os.path.join(folder, f"floor_{n}.json"), "w", encoding="utf-8") as file:
        json.dump(document, file, indent=4)


def plain_floor(session: requests.Session, url: str, folder: str, n: int) -> None:
    response = session.get(url)
    response.raise_for_status()
    write(folder, n, record(url, response.text))


def browser_floor(chromium: str, url: str, folder: str, n: int) -> None:
    driver = sync_playwright().start()
    browser = driver.chromium.launch(headless=True, executable_path=chromium)
    context = browser.new_context()
    browser_page = context.new_page()
    browser_page.goto(url, wait_until=WAIT_UNTIL, timeout=30000)
    content = browser_page.content()
    browser_page.close()
    context.close()
    browser.close()
    driver.stop()
    write(folder, n, record(url, content))


def compare(ours: Callable[[str, str, int], object], floor: Callable[[str, str, int], object],
            urls: list[str], rounds: int) -> tuple[float, float]:
    """Totals over the pages of each page's best time, the two sides alternated page by page and
    taking turns to go first, so drift and bursts on the shared machine hit both alike."""
    timed(ours, urls[:2])
    timed(floor, urls[:2])
    best = {side: [float("inf")] * len(urls) for side in ("ours", "floor")}
    for round_number in range(rounds):
        sides = [("ours", ours), ("floor", floor)]
        for n, url in enumerate(urls):
            for side, run in sides if (n + round_number) % 2 == 0 else sides[::-1]:
                best[side][n] = min(best[side][n], timed(run, [url]))
    return sum(best["ours"]), sum(best["floor"])


def main() -> int:
    chromium = shutil.which("chromium")
    if chromium is None:
        print("Debian's chromium is missing: run make setup")
        return 1
    with site_in_child(__file__) as base:
        plain_urls = [f"{base}/plain/{n}.html" for n in range(PLAIN_PAGES)]
        browser_urls = [f"{base}/browser/{n}.html" for n in range(BROWSER_PAGES)]

        fetcher = RequestsDownloader(timeout=30)
        session = requests.Session()
        ours, floor = compare(lambda url, folder, n: fetcher.download(url, folder),
                              lambda url, folder, n: plain_floor(session, url, folder, n), plain_urls, 3)
        megabytes = sum(page_sizes()) / 1e6
        plain_ratio = ours / floor
        print(f"RequestsDownloader, {PLAIN_PAGES} pages ({megabytes:.0f} MB): {ours:.2f} s, "
              f"floor {floor:.2f} s, ratio {plain_ratio:.2f} (target <= {PLAIN_TARGET})")

        browser = PlaywrightDownloader(wait_until=WAIT_UNTIL, timeout=30000, executable_path=chromium)
        ours, floor = compare(lambda url, folder, n: browser.download(url, folder),
                              lambda url, folder, n: browser_floor(chromium, url, folder, n), browser_urls, 2)
        browser_ratio = ours / floor
        print(f"PlaywrightDownloader, {BROWSER_PAGES} pages: {ours:.2f} s, floor {floor:.2f} s, "
              f"ratio {browser_ratio:.2f} (target <= {BROWSER_TARGET})")

        met = report("page_fetch", "RequestsDownloader / requests + json.dump", round(plain_ratio, 3), "<=", PLAIN_TARGET)
        met &= report("page_fetch", "PlaywrightDownloader / Playwright sync API", round(browser_ratio, 3), "<=",
                      BROWSER_TARGET)
        return 0 if met else 1


if __name__ == "__main__":
    if SERVE_FLAG in sys.argv:
        serve()
    else:
        sys.exit(main())
