"""The web-document record that every page fetcher writes: element metadata, then the page's HTML."""

from __future__ import annotations

import codecs
from datetime import datetime
from typing import Any

from w3lib.encoding import http_content_type_encoding, resolve_encoding

from kavo_ferrant.loader.html.utils.html_encoding import decode_html as page_text
from kavo_ferrant.model.element_metadata import HTML, ElementMetadata
from kavo_ferrant.utils.url_credentials import without_userinfo


def element_metadata(url: str) -> dict[str, Any]:
    """The three-key metadata of a page fetched now; the URL's user name and password are left out."""
    loaded = datetime.now().strftime("%Y-%m-%d %H:%M:%S")
    return ElementMetadata(source=without_userinfo(url), source_type=HTML, loaded_datetime=loaded).model_dump()


def decode_html(body: bytes, content_type: str | None = None) -> str:
    """The body as text: in the header's charset (only bytes it cannot read are dropped), else as an
    HTML file is read (BOM, the page's own charset, UTF-8, then the code page that reads most plausibly).
    """
    encoding = http_content_type_encoding(content_type) if content_type else None
    if encoding is None:
        return page_text(body)
    return body.decode(_codec(encoding), errors="ignore").removeprefix("\ufeff")


def _codec(encoding: str) -> str:
    resolved = resolve_encoding(encoding) or encoding
    try:
        return codecs.lookup(resolved).name
    except LookupError:
        return "utf-8"


def build_web_document(url: str, content: bytes | str, content_type: str | None = None) -> dict[str, Any]:
    """``{"element_metadata": ..., "content": ...}``; bytes are decoded by ``decode_html``."""
    text = content if isinstance(content, str) else decode_html(content, content_type)
    return {"element_metadata": element_metadata(url), "content": text}
