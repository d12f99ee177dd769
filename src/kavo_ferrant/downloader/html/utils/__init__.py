"""URL helpers of the web fetchers."""

from kavo_ferrant.downloader.html.utils.web_utils import clean_url, generate_filename_from_url, is_valid_url

__all__ = ["is_valid_url", "clean_url", "generate_filename_from_url"]
