"""Bounds on a page's raw markup, checked before it is parsed: past them parsing or table building would take
time or memory far beyond the page's size."""

from __future__ import annotations

from kavo_ferrant._native import tables as _engine
from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.utils import span_grid

# The HTML parser compares each attribute of a tag with the ones before it; real tags carry a few dozen.
MAX_ATTRIBUTES_PER_TAG = 1000


def check_markup_bounds(markup: bytes, source: str) -> None:
    """Raises ``HtmlLoadException`` naming ``source`` and the limit when a tag or a table of ``markup`` is over it."""
    excess = _engine.find_markup_excess(
        markup, MAX_ATTRIBUTES_PER_TAG, span_grid.MAX_COLSPAN, span_grid.MAX_GRID_SLOTS
    )
    if excess is None:
        return
    kind, offset, count, width = excess
    if kind == "attributes":
        raise HtmlLoadException(
            f"The page {source} has a tag with {count} attributes at byte {offset}, over the limit of "
            f"{MAX_ATTRIBUTES_PER_TAG} attributes per tag; remove the surplus attributes before loading it."
        )
    raise HtmlLoadException(
        f"The page {source} has a table at byte {offset} of {count} rows and at least {width} columns, over the "
        f"budget of {span_grid.MAX_GRID_SLOTS} cells per table; split the table before loading the page."
    )
