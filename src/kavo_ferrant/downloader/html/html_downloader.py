"""The spider-driven web downloader: pages, crawls and sitemaps into web-document JSON files."""

from __future__ import annotations

import copy
import os
from datetime import datetime
from typing import Any

from html_to_markdown import ConversionOptions, convert
from kavo_core.logging import LoggerManager

from kavo_ferrant.downloader.base_downloader import BaseDownloader
from kavo_ferrant.downloader.html.exception.item_scrape_failed_exception import ItemScrapeFailedException
from kavo_ferrant.downloader.html.scraper.scraper.spiders import (
    CrawlBaseSpider,
    CrawlSitemapLinkSpider,
    CrawlSitemapSpider,
)
from kavo_ferrant.downloader.html.scraper.web_scraper_executor import WebScraperExecutor, check_transferable
from kavo_ferrant.downloader.html.utils.web_utils import generate_filename_from_url, is_valid_url, is_web_url
from kavo_ferrant.downloader.html.web_document import build_web_document
from kavo_ferrant.utils.file_utils import save_to_json
from kavo_ferrant.utils.url_credentials import hide_password, redact_url

_MARKDOWN_OPTIONS = ConversionOptions(heading_style="atx")


class HTMLDownloader(BaseDownloader):
    """Hands every call's URLs and merged keyword arguments to a ``WebScraperExecutor``."""

    URL_INDEX = 0
    CONTENT_INDEX = 1

    def __init__(self, **kwargs: Any) -> None:
        check_transferable(kwargs)
        self.kwargs = kwargs
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        if not is_valid_url(source):
            raise ItemScrapeFailedException("The provided source does not appear to be a valid URL.")
        if not is_web_url(source):
            raise ItemScrapeFailedException(f"Only http and https pages are downloaded, not {redact_url(source)!r}.")
        merged = self._merge(kwargs)
        pairs = WebScraperExecutor(source, **merged).get_url_content_pairs()
        if not pairs:
            raise ItemScrapeFailedException("Failed to download web content.")
        url, content = pairs[0][self.URL_INDEX], pairs[0][self.CONTENT_INDEX]
        if isinstance(content, BaseException):
            raise ItemScrapeFailedException(
                f"Failed to download web content from {redact_url(url)} due to {hide_password(str(content), url)}"
            )
        return [self._save_web_content(url, content, output, merged.get("include_markdown", False))]

    def download_from_multiple_urls(self, urls: list[str] | str, output: str = ".", **kwargs: Any) -> list[str]:
        merged = self._merge(kwargs)
        created: dict[str, None] = {}
        for url, content in WebScraperExecutor(urls, **merged).get_url_content_pairs():
            if isinstance(content, BaseException):
                self.logger.warning(
                    "Failed to download web content from %s: %s", redact_url(url), hide_password(str(content), url)
                )
                continue
            created[self._save_web_content(url, content, output, merged.get("include_markdown", False))] = None
        return list(created)

    def download_crawl(
        self, urls: list[str] | str, output: str = ".", spider_type: type | None = None, **kwargs: Any
    ) -> list[str]:
        return self._download_with(CrawlBaseSpider, urls, output, spider_type, kwargs)

    def download_sitemap(
        self, urls: list[str] | str, output: str = ".", spider_type: type | None = None, **kwargs: Any
    ) -> list[str]:
        return self._download_with(CrawlSitemapSpider, urls, output, spider_type, kwargs)

    def download_sitemap_links(self, urls: list[str] | str, output: str = ".", spider_type: type | None = None) -> None:
        arguments = self._with_spider(copy.deepcopy(self.kwargs), spider_type, CrawlSitemapLinkSpider)
        links = [pair[self.URL_INDEX] for pair in WebScraperExecutor(urls, **arguments).get_url_content_pairs()]
        stamp = datetime.now().strftime("%Y_%m_%d_%H_%M_%S")
        _write_new_text_file(output, stamp + "_sitemap_links", "\n".join(links))

    def _download_with(
        self, default: type, urls: list[str] | str, output: str, spider_type: type | None, kwargs: dict[str, Any]
    ) -> list[str]:
        merged = self._with_spider(self._merge(kwargs), spider_type, default)
        return self.download_from_multiple_urls([urls] if isinstance(urls, str) else urls, output, **merged)

    def _merge(self, kwargs: dict[str, Any]) -> dict[str, Any]:
        """The constructor's keyword arguments, deep-copied, updated with the call's.

        A ``spider_type`` of None counts as absent, so the executor's default spider runs.
        """
        check_transferable(kwargs)
        merged = copy.deepcopy(self.kwargs)
        merged.update(kwargs)
        if merged.get("spider_type", ...) is None:
            del merged["spider_type"]
        return merged

    @staticmethod
    def _with_spider(arguments: dict[str, Any], spider_type: type | None, default: type) -> dict[str, Any]:
        if spider_type:
            arguments["spider_type"] = spider_type
        if arguments.get("spider_type") is None:
            arguments["spider_type"] = default
        return arguments

    def _convert_to_json(self, url: str, html_content: bytes, include_markdown: bool = False) -> dict[str, Any]:
        record = build_web_document(url, html_content, getattr(html_content, "content_type", None))
        if include_markdown:
            record["markdown"] = convert(record["content"], _MARKDOWN_OPTIONS).content
        return record

    def _save_web_content(self, url: str, html_content: bytes, output: str, include_markdown: bool = False) -> str:
        record = self._convert_to_json(url, html_content, include_markdown)
        return save_to_json(record, output, generate_filename_from_url(url))


def _write_new_text_file(folder: str, stem: str, text: str) -> str:
    """Write ``text`` to ``stem.txt`` in ``folder``, or to ``stem_2.txt``, ``stem_3.txt``... when taken.

    The folder must exist; an existing file is never replaced.
    """
    number = 1
    while True:
        name = stem if number == 1 else f"{stem}_{number}"
        path = os.path.join(folder, name + ".txt")
        try:
            with open(path, "x", encoding="utf-8") as file:
                file.write(text)
        except FileExistsError:
            number += 1
            continue
        return path
