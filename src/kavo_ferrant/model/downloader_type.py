"""Source categories that the downloader router answers; the caller picks the downloader."""

from __future__ import annotations

from enum import StrEnum

DOWNLOADER_TYPE_KEY = "downloader_type"


class DownloaderType(StrEnum):
    LOCAL_FILE = "local_file"
    YOUTUBE_URL = "youtube_url"
    GOOGLE_DRIVE_URL = "google_drive_url"
    DIRECT_FILE_URL = "direct_file_url"
    WEB_PAGE_URL = "web_page_url"
    WAYLINE = "wayline"
    UNCATEGORIZED = "uncategorized"
