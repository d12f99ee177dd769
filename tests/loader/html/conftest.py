from __future__ import annotations

from collections.abc import Callable

import pytest
from scrapy.http import HtmlResponse


@pytest.fixture
def page() -> Callable[[str], HtmlResponse]:
    """Parses a body snippet the way the loaders do."""

    def parse(body: str, head: str = "") -> HtmlResponse:
        html = f"<html><head>{head}</head><body>{body}</body></html>"
        return HtmlResponse(url="result", body=html, encoding="utf-8")

    return parse
