"""Shared vocabulary of the HTML loaders and parsers."""

from __future__ import annotations

from kavo_ferrant.model.element import AUDIO, FOOTER, HEADER, HEADING, IMAGE, TABLE, TITLE, VIDEO


class MetaDataKeys:
    CHARSET = "charset"
    PROPERTY = "property"
    CONTENT = "content"
    NAME = "name"
    HTTP_EQUIV = "http-equiv"
    URL = "url"
    TITLE = "title"
    METADATA = "metadata"
    SOURCE = "source"
    SOURCE_TYPE = "source_type"
    LOADED_DATETIME = "loaded_datetime"


class ContentDataKeys:
    TAG = "tag"
    CONTENT = "content"
    SOURCE = "source"
    TYPE = "type"
    SRC = "src"
    PLACEHOLDER = "placeholder"
    TABLE = "table"
    HREF = "href"
    ALT = "alt"
    CLASS = "class"
    VALUE = "value"


class ItemDataKeys:
    ELEMENTS = "elements"
    TEXT = "text"
    STRUCTURE = "structure"
    ELEMENT_ID = "element_id"
    INDEX = "index"
    LINK = "link"
    FORMATS = "formats"
    COMBINE_PREV = "combine_prev"
    LIST_TYPE = "list_type"
    IS_LIST_FIRST_ITEM = "is_list_first_item"
    METADATA = "metadata"
    URL = "url"
    GROUP_ID = "group_id"
    PARENT_ID = "parent_id"
    LINE_BREAK = "line_break"
    HTML_TAGS = "html_tags"
    ROW_ITEM = "row_item"
    COLSPAN = "colspan"
    ROWSPAN = "rowspan"


class HTMLTags:
    IMG = "img"
    INPUT = "input"
    SVG = "svg"
    SOURCE = "source"
    TABLE = "table"
    A = "a"
    VIDEO = "video"
    AUDIO = "audio"
    IFRAME = "iframe"
    EMBED = "embed"
    TEXT = "text"
    UL = "ul"
    OL = "ol"
    LI = "li"
    P = "p"
    BR = "br"
    H = [None, "h1", "h2", "h3", "h4", "h5", "h6"]
    HEADER = "header"
    TITLE = "title"
    FOOTER = "footer"
    MEDIA_TAGS = (IMG, VIDEO, SVG, AUDIO, IFRAME, EMBED)
    TR = "tr"
    TD = "td"
    TH = "th"
    TBODY = "tbody"
    TFOOT = "tfoot"
    THEAD = "thead"
    IMAGE_TAGS = (IMG, SVG)


# Tags whose elements both HTML walks take as leaves; the nested walk adds "table".
LEAF_TAGS = frozenset(
    {
        HTMLTags.BR,
        HTMLTags.IMG,
        HTMLTags.INPUT,
        HTMLTags.SVG,
        HTMLTags.AUDIO,
        HTMLTags.VIDEO,
        HTMLTags.IFRAME,
        HTMLTags.EMBED,
    }
)


class TableConstants:
    TABLE_META_KEY = "table_meta"
    TABLE_CONTENT_KEY = "table_content"
    TABLE_ROW_TYPE_KEY = "table_row_type"
    MAX_CHAR_COUNT_PER_COLUMN = "max_char_count_per_column"
    HEADER = "header"
    BODY = "body"
    FOOTER = "footer"


class ErrorMessage:
    ERROR_FAILED_SAVE_JSON = "Failed to save to JSON"
    ERROR_FAILED_SAVE_CSV = "Failed to save to CSV"
    ERROR_FAILED_EXTRACT_DATA = "Failed to extract data"
    ERROR_MISSING_KEY = "Missing key in dictionary"
    ERROR_FAILED_TO_PROCESS_ITEM = "Failed to process item"
    ERROR_FAILED_TO_OPEN_SPIDER = "Failed to open spider"
    ERROR_UNKNOWN_SOURCE = "unknown source"


FORMATTING_TAGS = {
    "strong": "**{}**",
    "cite": "*{}*",
    "var": "*{}*",
    "em": "*{}*",
    "mark": "=={}==",
    "dfn": "*{}*",
    "q": '"{}"',
    "b": "**{}**",
    "code": "```{}```",
    "kbd": "```{}```",
    "sub": "~{}~",
    "sup": "^{}^",
    "s": "~~{}~~",
    "del": "~~{}~~",
    "samp": "```{}```",
    "blockquote": "> {}",
}

# Elements that flow with the text around them: their words join their neighbours' where no blank stands
# between; every other element (and a line break) separates.
INLINE_TAGS = frozenset(FORMATTING_TAGS).difference({"blockquote"}).union(
    "a abbr acronym bdi bdo big data font i ins label nobr rp rt ruby small span strike time tt u wbr".split()
)

SPACING = "    "

_STRUCTURES = {
    **{HTMLTags.H[level]: HEADING[level] for level in range(1, 7)},
    HTMLTags.AUDIO: AUDIO,
    HTMLTags.VIDEO: VIDEO,
    HTMLTags.FOOTER: FOOTER,
    HTMLTags.HEADER: HEADER,
    HTMLTags.TITLE: TITLE,
    HTMLTags.TABLE: TABLE,
    HTMLTags.IMG: IMAGE,
    HTMLTags.SVG: IMAGE,
}


class Structure:
    @classmethod
    def get_structure(cls, tag: str | None) -> str | None:
        """The element structure an HTML tag maps to, or None."""
        return _STRUCTURES.get(tag) if isinstance(tag, str) else None

# Deepest nesting the HTML walks and the nested processor follow; they walk with explicit stacks.
MAX_NESTING_DEPTH = 512


def nesting_limit_message(limit: int) -> str:
    return f"the page nests deeper than the limit of {limit} levels (MAX_NESTING_DEPTH)"
