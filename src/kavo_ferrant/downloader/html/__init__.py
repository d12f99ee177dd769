"""Web page fetchers and the HTML downloader."""
