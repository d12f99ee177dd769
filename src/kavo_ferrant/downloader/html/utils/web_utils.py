"""Checks web source addresses and turns them into file-name stems."""

from __future__ import annotations

import re
import uuid
from urllib.parse import urlsplit

from kavo_ferrant.downloader.file_names import fit_name
from kavo_ferrant.utils.url_credentials import without_secret_parameters, without_userinfo

_UNSAFE_CHARACTERS = re.compile(r'[<>:"/\\|?*]')
_UNDERSCORE_RUNS = re.compile(r"_{2,}")
# The web fetchers append this extension to every stem.
_JSON_EXTENSION = ".json"
# The only schemes that the crawlers fetch; others would read local files or other stores.
WEB_SCHEMES = ("http", "https")


def is_valid_url(url: str) -> bool:
    """True when the URL has both a scheme and a network location."""
    try:
        parts = urlsplit(url)
    except ValueError:
        return False
    return bool(parts.scheme and parts.netloc)


def is_web_url(url: str) -> bool:
    """True for an http or https URL with a network location."""
    try:
        parts = urlsplit(url)
    except ValueError:
        return False
    return parts.scheme in WEB_SCHEMES and bool(parts.netloc)


def clean_url(url: str) -> str:
    """The URL without user information, fragment and credential query parameters, file-name-unsafe
    characters as ``_`` and runs of ``_`` shrunk to one."""
    name = without_secret_parameters(without_userinfo(url))
    return _UNDERSCORE_RUNS.sub("_", _UNSAFE_CHARACTERS.sub("_", name))


def generate_filename_from_url(url: str, max_filename_len: int = 128) -> str:
    """A unique stem: the cleaned URL cut to fit, ``_`` and 8 random hexadecimal digits.

    The base is cut further, at a character boundary, when the stem with ``.json`` would pass
    the file system's 255-byte name limit.
    """
    suffix = "_" + uuid.uuid4().hex[:8]
    room = max(1, max_filename_len - len(suffix))
    base = clean_url(url)[:room]
    return fit_name("", base, suffix + _JSON_EXTENSION)[: -len(_JSON_EXTENSION)]
