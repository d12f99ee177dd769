"""Source tests, head metadata, the title element and link resolution of the HTML loaders."""

from __future__ import annotations

import copy
import json
import re
from datetime import datetime
from typing import Any
from urllib.parse import urljoin, urlsplit

from kavo_core.logging import LoggerManager
from lxml import etree
from parsel import Selector, SelectorList
from scrapy.http import HtmlResponse

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.utils.html_encoding import decode_json
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import HTML, ElementMetadata
from kavo_ferrant.utils.html_constants import HTMLTags, ItemDataKeys, MetaDataKeys

CONTENT_KEY = "content"
ELEMENT_METADATA_KEY = "element_metadata"
TITLE_KEY = "title"
HTML_TAGS_KEY = "html_tags"
DATETIME_FORMAT = "%Y-%m-%d %H:%M:%S"

# Keys the loaders and parsers write into element metadata: a page's meta element may not take them.
RESERVED_METADATA_KEYS = frozenset(
    {
        ItemDataKeys.HTML_TAGS,
        "media",
        "href",
        "alternate_text",
        "raw_table",
        ItemDataKeys.ROW_ITEM,
        ItemDataKeys.COLSPAN,
        ItemDataKeys.ROWSPAN,
        ItemDataKeys.ELEMENT_ID,
        ItemDataKeys.INDEX,
        ItemDataKeys.LINK,
        ItemDataKeys.FORMATS,
        ItemDataKeys.COMBINE_PREV,
        ItemDataKeys.LIST_TYPE,
        ItemDataKeys.IS_LIST_FIRST_ITEM,
        ItemDataKeys.GROUP_ID,
        ItemDataKeys.PARENT_ID,
        ItemDataKeys.LINE_BREAK,
    }
)
# Given metadata keeps these against the page's meta elements.
_GIVEN_WINS_KEYS = (MetaDataKeys.SOURCE_TYPE, MetaDataKeys.SOURCE, MetaDataKeys.LOADED_DATETIME)

logger = LoggerManager().get_logger(__name__)

# The document URL of a page given as text, as browsers name a document that has no address.
BLANK_DOCUMENT_URL = "about:blank"
_ABSOLUTE_URL = re.compile(r"[A-Za-z][A-Za-z0-9+.-]*:")
# Characters that XML cannot hold, which lxml refuses in a tree's text and attributes: form feed
# reads as the white space it is in HTML; the other controls and the two non-characters show nothing.
_XML_INCOMPATIBLE = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")
_XML_REPLACEMENTS = {"\x0c": " "}
# A name as XML writes it: a letter, "_" or ":", then letters, digits, ".", "-", "_" and ":".
_XML_NAME_FORM = r"(?:[^\W\d]|:)[\w.:\u00b7\u0300-\u036f\u203f\u2040-]*"
_XML_NAME = re.compile(_XML_NAME_FORM)
# An element's attribute names joined by blanks, all of that form: one match for the whole element.
_XML_NAMES = re.compile(f"{_XML_NAME_FORM}(?: {_XML_NAME_FORM})*")


class PageSource(str):
    """The source that a page's metadata records (a file's name, a web document's source, or
    "result"), carrying the absolute URL of the document that the page's parser resolves against."""

    document_url: str

    def __new__(cls, recorded: str, document_url: str) -> PageSource:
        page_source = super().__new__(cls, recorded)
        page_source.document_url = document_url
        return page_source


def document_url(url: str) -> str:
    """The absolute URL of the page whose source is `url`: the one it carries, else `url` itself
    when absolute, else the blank document's."""
    carried = getattr(url, "document_url", None)
    if carried:
        return carried
    return url if _ABSOLUTE_URL.match(url) else BLANK_DOCUMENT_URL


def xml_compatible(text: str) -> str:
    """The text without the characters that XML cannot hold."""
    if _XML_INCOMPATIBLE.search(text) is None:
        return text
    return _XML_INCOMPATIBLE.sub(lambda found: _XML_REPLACEMENTS.get(found.group(), ""), text)


def page_response(url: str, html_content: str) -> HtmlResponse:
    """The response of a page: at its absolute document URL, its text cleared of what XML cannot
    hold, its tree of attributes that are no XML name."""
    response = HtmlResponse(url=document_url(url), body=xml_compatible(html_content), encoding="utf-8")
    _drop_foreign_attributes(response.selector)
    return response


def _drop_foreign_attributes(page: Selector) -> None:
    """Drop the attributes whose name is no XML name, as a template left in a page writes them
    (`<a {count}="">`): lxml cannot read the attributes of their element ("{count}" reads as a
    namespace with an empty name). The element, its other attributes and its text stay."""
    for element in page.root.xpath("//*[@*]") if isinstance(page.root, etree._Element) else ():
        names = element.keys()
        if _XML_NAMES.fullmatch(" ".join(names)):
            continue
        kept = [(name, element.get(name)) for name in names if _XML_NAME.fullmatch(name)]
        element.attrib.clear()
        for name, value in kept:
            element.set(name, value)


def is_html_content(content: str) -> bool:
    lowered = content.lower()
    return "<html" in lowered and "</html>" in lowered


def page_body(page: Selector | HtmlResponse) -> SelectorList[Selector]:
    """The page's body element. A frameset page has none: its body is the one in its noframes markup, which the
    parser keeps as text."""
    body = page.css("body")
    if body:
        return body
    noframes = "".join(page.xpath("//noframes/text()").getall())
    if not noframes.strip():
        return body
    markup = Selector(text=noframes)
    _drop_foreign_attributes(markup)
    return markup.css("body")


def is_html_json(data: Any) -> bool:
    if not isinstance(data, dict):
        return False
    element_metadata = data.get(ELEMENT_METADATA_KEY)
    return (
        isinstance(data.get(CONTENT_KEY), str)
        and isinstance(element_metadata, dict)
        and element_metadata.get(MetaDataKeys.SOURCE_TYPE) == HTML
    )


def read_html_json(file_path: str) -> tuple[str, dict[str, Any]] | None:
    try:
        with opened_file(file_path) as file:
            data = json.loads(decode_json(file.read()))
    except (OSError, ValueError) as error:
        logger.warning("Failed to read %s as a downloaded HTML JSON: %s", file_path, error)
        return None
    if not is_html_json(data):
        logger.warning("The JSON file %s does not hold the HTML content and the element metadata.", file_path)
        return None
    return data[CONTENT_KEY], data[ELEMENT_METADATA_KEY]


def _meta_entry(attributes: dict[str, str]) -> tuple[str, str] | None:
    if MetaDataKeys.CHARSET in attributes:
        return MetaDataKeys.CHARSET, attributes[MetaDataKeys.CHARSET]
    if MetaDataKeys.CONTENT not in attributes:
        return None
    for name_attribute in (MetaDataKeys.PROPERTY, MetaDataKeys.NAME, MetaDataKeys.HTTP_EQUIV):
        if name_attribute in attributes:
            return attributes[name_attribute], attributes[MetaDataKeys.CONTENT]
    return None


def _read_meta_elements(response: HtmlResponse) -> dict[str, Any]:
    metadata: dict[str, Any] = {}
    for meta in response.css("head > meta"):
        entry = _meta_entry(meta.attrib)
        if entry is not None and entry[0] not in RESERVED_METADATA_KEYS:
            metadata[entry[0]] = entry[1]
    return metadata


def _build_head_dict(response: HtmlResponse, element_metadata: dict[str, Any] | None, source: str | None) -> dict[str, Any]:
    metadata_dict = _read_meta_elements(response)
    if element_metadata:
        if not all(key in element_metadata for key in _GIVEN_WINS_KEYS):
            raise HtmlLoadException("element_metadata should contain source_type, source, and loaded_datetime")
        metadata_dict = {**element_metadata, **metadata_dict}
        metadata_dict.update({key: element_metadata[key] for key in _GIVEN_WINS_KEYS})
    else:
        metadata_dict[MetaDataKeys.SOURCE_TYPE] = HTML
        metadata_dict[MetaDataKeys.SOURCE] = response.url if source is None else str(source)
        metadata_dict[MetaDataKeys.LOADED_DATETIME] = datetime.now().strftime(DATETIME_FORMAT)
    title = response.css("title::text").get()
    if title:
        metadata_dict[TITLE_KEY] = title.strip()
    return metadata_dict


def extract_html_head(
    response: HtmlResponse, element_metadata: dict[str, Any] | None, source: str | None = None
) -> ElementMetadata:
    """The head metadata of the page; without `element_metadata`, `source` (else the response's
    URL) is the recorded source."""
    try:
        return ElementMetadata(**_build_head_dict(response, element_metadata, source))
    except Exception as error:
        raise HtmlLoadException(f"Failed to get metadata from response: {error}") from error


def extract_html_title_tag(metadata: ElementMetadata) -> list[Element]:
    try:
        title_metadata = copy.deepcopy(metadata)
        element = Element(text=getattr(title_metadata, TITLE_KEY), structure=HTMLTags.TITLE, metadata=title_metadata)
        setattr(element.metadata, HTML_TAGS_KEY, [HTMLTags.TITLE])
        return [element]
    except Exception:
        return []


def resolve_relative_url(url: str, base_url: str) -> str:
    """`url` joined to `base_url` where it is relative and the base is absolute; an address that
    urllib cannot split (a broken link such as "http://[http://..."), or a base it cannot, stays as
    written: one bad link in a page never costs the page."""
    try:
        parsed = urlsplit(url)
        if parsed.netloc or parsed.scheme or not base_url:
            return url
        base = urlsplit(base_url)
        if not base.netloc or not base.scheme:
            return url
        return urljoin(base_url, url)
    except ValueError as error:
        logger.debug("Keeping the address %r as written: it cannot be resolved against %r (%s)", url, base_url, error)
        return url


_IMMUTABLE = (str, int, float, bool, type(None))


def copy_head_metadata(metadata: ElementMetadata) -> ElementMetadata:
    """An independent copy: shallow when every value is immutable (the usual head), else deep."""
    extra = metadata.__pydantic_extra__ or {}
    if all(isinstance(value, _IMMUTABLE) for value in extra.values()):
        return metadata.model_copy()
    return copy.deepcopy(metadata)
