"""Settings that the crawl tests hand to the spiders."""

# Plain HTTP instead of the browser, for crawls whose point is not the rendering.
PLAIN_HTTP = "scrapy.core.downloader.handlers.http11.HTTP11DownloadHandler"
NO_BROWSER = {"DOWNLOAD_HANDLERS": {"http": PLAIN_HTTP, "https": PLAIN_HTTP}}
ZYTE_KEY = "zyte-key-made-up-4c8e1b"
