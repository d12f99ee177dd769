"""Keeps the user information of URLs (user name and password) out of file names, records and logs."""

from __future__ import annotations

from typing import Any
from urllib.parse import urlsplit, urlunsplit

HIDDEN = "***"


def redact_url(url: str) -> str:
    """The URL with the password of its userinfo shown as ``***``, for logs and messages."""
    try:
        parts = urlsplit(url)
    except ValueError:
        return url
    if parts.password is None:
        return url
    userinfo, _, host = parts.netloc.rpartition("@")
    user = userinfo.split(":", 1)[0]
    return urlunsplit(parts._replace(netloc=f"{user}:{HIDDEN}@{host}"))


def hide_password(text: str, url: str) -> str:
    """``text`` with the password of the URL's userinfo, wherever it appears, shown as ``***``."""
    password = url_password(url)
    if not password:
        return text
    return text.replace(url, redact_url(url)).replace(password, HIDDEN)


def without_userinfo(url: str) -> str:
    """The URL with its user name and password left out, for file names and stored records."""
    userinfo = _userinfo(url)
    if userinfo is None:
        return url
    stripped = url.replace(userinfo + "@", "", 1)
    if stripped != url:
        return stripped
    parts = urlsplit(url)
    return urlunsplit(parts._replace(netloc=parts.netloc.rpartition("@")[2]))


def strip_credentials(value: Any, url: str) -> Any:
    """``value`` with the URL's user information removed from every text in it, at any depth.

    For answers of outside services that echo the address they fetched.
    """
    userinfo = _userinfo(url)
    if userinfo is None:
        return value
    return _strip(value, userinfo + "@", url_password(url))


def _strip(value: Any, userinfo: str, password: str | None) -> Any:
    if isinstance(value, str):
        value = value.replace(userinfo, "")
        return value.replace(password, HIDDEN) if password else value
    if isinstance(value, dict):
        return {_strip(key, userinfo, password): _strip(item, userinfo, password) for key, item in value.items()}
    if isinstance(value, list | tuple):
        return type(value)(_strip(item, userinfo, password) for item in value)
    return value


def _userinfo(url: str) -> str | None:
    try:
        netloc = urlsplit(url).netloc
    except (ValueError, TypeError):
        return None
    userinfo, at, _ = netloc.rpartition("@")
    return userinfo if at else None


def url_password(url: str) -> str | None:
    """The password of the URL's userinfo, or none."""
    try:
        return urlsplit(url).password
    except ValueError:
        return None
