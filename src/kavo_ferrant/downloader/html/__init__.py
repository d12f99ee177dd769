"""Web page fetchers and the HTML downloader."""

from kavo_ferrant.downloader.html import utils
from kavo_ferrant.downloader.html.html_downloader import HTMLDownloader
from kavo_ferrant.downloader.html.requests_downloader import RequestsDownloader

__all__ = ["HTMLDownloader", "RequestsDownloader", "utils"]
