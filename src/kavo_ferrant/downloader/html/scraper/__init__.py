"""The web scraper: the executor module and the spiders package."""
