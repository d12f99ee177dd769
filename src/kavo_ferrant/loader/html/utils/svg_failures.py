"""The inline SVG pictures of a page that fail to convert: within the loading of one page, each is said
once, when the page is done, naming the page, the picture's place and the times it came; a page that
repeats one broken icon would otherwise repeat its line as often."""

from __future__ import annotations

import hashlib
import logging
from collections.abc import Iterator
from contextlib import contextmanager
from contextvars import ContextVar
from dataclasses import dataclass


@dataclass
class _Failure:
    logger: logging.Logger
    message: str
    number: int
    times: int = 1


class _PagePictures:
    def __init__(self) -> None:
        self.met = 0
        self.failures: dict[bytes, _Failure] = {}


_page: ContextVar[_PagePictures | None] = ContextVar("kavo_ferrant_svg_failures", default=None)


@contextmanager
def svg_failures_of_page(page: str) -> Iterator[None]:
    """Within the block, the loading of the page that `page` names in messages (its path, say), an SVG
    picture that fails to convert is logged once, when the block ends, with the times it came."""
    pictures = _PagePictures()
    token = _page.set(pictures)
    try:
        yield
    finally:
        _page.reset(token)
        for failure in pictures.failures.values():
            times = f", {failure.times} times" if failure.times > 1 else ""
            failure.logger.warning("%s (SVG picture %d of %s%s)", failure.message, failure.number, page, times)


def svg_picture_met() -> None:
    """Count an SVG picture of the page being loaded, whether it converts or not."""
    pictures = _page.get()
    if pictures is not None:
        pictures.met += 1


def svg_picture_failed(logger: logging.Logger, markup: str, message: str) -> None:
    """Log at warning level `message`, the failure of the SVG picture last met, after its markup at debug
    level: once per page for each picture, the warning when the page is done; at once outside the loading
    of a page."""
    pictures = _page.get()
    key = hashlib.blake2b(markup.encode("utf-8", "surrogatepass"), digest_size=16).digest()
    failure = None if pictures is None else pictures.failures.get(key)
    if failure is not None:
        failure.times += 1
        return
    logger.debug("SVG content: %s", markup)
    if pictures is None:
        logger.warning("%s", message)
    else:
        pictures.failures[key] = _Failure(logger, message, pictures.met)
