"""The spiders that the web scraper executor runs."""

from kavo_ferrant.downloader.html.scraper.scraper.spiders.crawl_pdf_spider import CrawlPDFSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.crawl_sitemap_link_spider import CrawlSitemapLinkSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.crawl_sitemap_spider import CrawlSitemapSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.crawl_spider import CrawlBaseSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.playwright_scrape_spider import PlaywrightScrapeSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.scrape_spider import ScrapeSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.zyte_scrape_spider import ZyteScrapeSpider

__all__ = [
    "ScrapeSpider",
    "PlaywrightScrapeSpider",
    "ZyteScrapeSpider",
    "CrawlBaseSpider",
    "CrawlSitemapSpider",
    "CrawlSitemapLinkSpider",
    "CrawlPDFSpider",
]
