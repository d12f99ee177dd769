"""Web page fetchers and the HTML downloader."""

from kavo_ferrant.downloader.html import utils
from kavo_ferrant.downloader.html.firecrawl_downloader import HTMLFirecrawlDownloader
from kavo_ferrant.downloader.html.html_downloader import HTMLDownloader
from kavo_ferrant.downloader.html.playwright_downloader import PlaywrightDownloader
from kavo_ferrant.downloader.html.requests_downloader import RequestsDownloader

__all__ = ["HTMLDownloader", "RequestsDownloader", "HTMLFirecrawlDownloader", "PlaywrightDownloader", "utils"]
