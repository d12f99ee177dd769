"""Downloaders: from a URL or a service to files in a folder."""

from kavo_ferrant.downloader.base_downloader import BaseDownloader
from kavo_ferrant.downloader.retryable_downloader import RetryableDownloader
from kavo_ferrant.downloader.direct_file_url_downloader import DirectFileURLDownloader
from kavo_ferrant.downloader.google_drive_downloader import GoogleDriveDownloader
from kavo_ferrant.downloader.wayline_downloader import WaylineDownloader
from kavo_ferrant.downloader.wayline_scrape_downloader import WaylineScrapeDownloader
from kavo_ferrant.downloader.quillo_downloader import QuilloDownloader

__all__ = [
    "BaseDownloader",
    "RetryableDownloader",
    "DirectFileURLDownloader",
    "GoogleDriveDownloader",
    "WaylineDownloader",
    "WaylineScrapeDownloader",
    "QuilloDownloader",
]
