"""Leaves of the flat HTML walk: text, line breaks, images, inputs, inline SVG, audio, video, frames and embeds."""

from __future__ import annotations

import base64
import math
import os
from collections.abc import Callable
from typing import Any

from kavo_core.logging import LoggerManager
from kavo_core.schema.multimodal import Media, MediaContentType, MediaType

from kavo_ferrant.loader.html.utils.html_utils import copy_head_metadata, resolve_relative_url
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.loader.html.utils.svg_failures import svg_picture_failed, svg_picture_met
from kavo_ferrant.loader.html.utils.tree_walk import Leaf, is_leaf, read_leaf, tag_name
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.html_constants import LEAF_TAGS, ContentDataKeys, HTMLTags, ItemDataKeys
from kavo_ferrant.utils.optional_packages import warn_missing_package

DEFAULT_MINGW_BIN_PATH = r"C:\msys64\mingw64\bin"
# A drawing of more pixels is rasterised scaled down to this many.
MAX_SVG_PIXELS = 4_000_000

_CLASS = "class"
_MEDIA = "media"
_ALTERNATE_TEXT = "alternate_text"


def setup_mingw_path_for_cairosvg() -> None:
    folder = os.environ.get("MINGW_BIN_PATH") or DEFAULT_MINGW_BIN_PATH
    if not os.path.isdir(folder):
        return
    # The platform's separator: ";" on Windows only, where this folder normally exists.
    os.environ["PATH"] = folder + os.pathsep + os.environ.get("PATH", "")
    if hasattr(os, "add_dll_directory"):
        os.add_dll_directory(folder)


svg2png: Callable[..., bytes] | None
try:
    setup_mingw_path_for_cairosvg()
    from cairosvg import svg2png

    CAIROSVG_AVAILABLE = True
except ImportError:
    svg2png = None
    CAIROSVG_AVAILABLE = False

logger = LoggerManager().get_logger(__name__)


def _attributes(content_selector: Any) -> dict[str, str]:
    return content_selector.attrib


def _source_of(metadata: ElementMetadata) -> str:
    return getattr(metadata, "source", "") or ""


def _element(text: str, metadata: ElementMetadata, **keys: Any) -> Element:
    element = Element(text=text, metadata=copy_head_metadata(metadata))
    element.metadata.__pydantic_extra__.update(keys)  # type: ignore[union-attr]
    return element


def _media_element(tag: str, content: str, content_type: MediaContentType, metadata: ElementMetadata) -> Element:
    media = Media(media_type=MediaType.IMAGE, media_content=content, media_content_type=content_type)
    return _element(
        f"[{media.media_id}]", metadata, **{ItemDataKeys.HTML_TAGS: [tag], _MEDIA: [media.model_dump()]}
    )


def is_base_element(content_selector: Any, removed_components: RemovedComponents | None) -> bool:
    return is_leaf(content_selector, removed_components, LEAF_TAGS)


def handle_base_element(
    content_selector: Any, html_head: ElementMetadata, removed_components: RemovedComponents | None
) -> list[Element]:
    return emit_leaf(content_selector, read_leaf(content_selector, removed_components), html_head)


def emit_leaf(content_selector: Any, leaf: Leaf | None, html_head: ElementMetadata) -> list[Element]:
    if leaf is None:
        return []
    if leaf.text is not None:
        return [_create_text_dict(leaf.text, html_head)]
    handler = get_handler(leaf.tag)
    return handler(content_selector, html_head) if handler else []


def _create_text_dict(message: str, metadata: ElementMetadata) -> Element:
    return Element(text=message, metadata=copy_head_metadata(metadata))


def _handle_br(_: Any, metadata: ElementMetadata) -> list[Element]:
    return [_create_text_dict("\n", metadata)]


def _handle_img(content_selector: Any, metadata: ElementMetadata) -> list[Element]:
    attributes = _attributes(content_selector)
    alternate_text = attributes.get(ContentDataKeys.ALT) or ""
    src = attributes.get(ContentDataKeys.SRC)
    if not src:
        return []
    url = resolve_relative_url(src, _source_of(metadata))
    element = _media_element(HTMLTags.IMG, url, MediaContentType.URL, metadata)
    element.metadata.__pydantic_extra__[_ALTERNATE_TEXT] = alternate_text  # type: ignore[index]
    return [element]


def _handle_input(content_selector: Any, metadata: ElementMetadata) -> list[Element]:
    attributes = _attributes(content_selector)
    text = attributes.get(ContentDataKeys.PLACEHOLDER) or attributes.get(ContentDataKeys.VALUE)
    if not text:
        return []
    return [_element(text, metadata, **{ItemDataKeys.HTML_TAGS: [HTMLTags.INPUT]})]


def _handle_frame(tag: str, content_selector: Any, metadata: ElementMetadata) -> list[Element]:
    src = _attributes(content_selector).get(ContentDataKeys.SRC)
    if not src:
        return []
    url = resolve_relative_url(src, _source_of(metadata))
    return [_element(f"({url})", metadata, **{ItemDataKeys.HTML_TAGS: [tag]})]


def _handle_iframe(content_selector: Any, metadata: ElementMetadata) -> list[Element]:
    return _handle_frame(HTMLTags.IFRAME, content_selector, metadata)


def _handle_embed(content_selector: Any, metadata: ElementMetadata) -> list[Element]:
    return _handle_frame(HTMLTags.EMBED, content_selector, metadata)


def _fitting_scale(markup: bytes) -> float:
    """The scale that keeps the drawing within the pixel budget; 1 when it fits."""
    from cairosvg.parser import Tree
    from cairosvg.surface import PNGSurface

    class _Measure(PNGSurface):
        def _create_surface(self, width: float, height: float) -> Any:
            raise _Measured(width, height)

    try:
        _Measure(Tree(bytestring=markup), None, 96)
    except _Measured as measured:
        pixels = measured.width * measured.height
        return 1.0 if pixels <= MAX_SVG_PIXELS else math.sqrt(MAX_SVG_PIXELS / pixels)
    return 1.0


class _Measured(Exception):
    def __init__(self, width: float, height: float) -> None:
        super().__init__(width, height)
        self.width = width
        self.height = height


def _rasterise(markup: str) -> bytes:
    data = markup.encode("utf-8")
    scale = _fitting_scale(data)
    # Never unsafe=True: the rasteriser then fetches files and addresses the drawing names.
    if scale < 1.0:
        return svg2png(bytestring=data, scale=scale)  # type: ignore[misc]
    return svg2png(bytestring=data)  # type: ignore[misc]


def _handle_svg(content_selector: Any, metadata: ElementMetadata) -> list[Element]:
    if not CAIROSVG_AVAILABLE:
        warn_missing_package(logger, "SVG processing", "cairosvg", "html-svg", "inline SVG drawings are skipped")
        return []
    markup = StringUtils.clean_text(content_selector.get())
    svg_picture_met()
    try:
        png = _rasterise(markup)
        encoded = base64.b64encode(png).decode("ascii")
        return [_media_element(HTMLTags.SVG, encoded, MediaContentType.BASE64, metadata)]
    except Exception as error:
        svg_picture_failed(logger, markup, f"Failed to convert SVG to PNG: {error}")
        return []


def _handle_source(content_selector: Any) -> dict[str, Any]:
    record: dict[str, Any] = {ContentDataKeys.TAG: HTMLTags.SOURCE}
    attributes = content_selector.attrib
    src = attributes.get(ContentDataKeys.SRC)
    source_type = attributes.get(ContentDataKeys.TYPE)
    if src or source_type:
        record[ContentDataKeys.SRC] = src
        record[ContentDataKeys.TYPE] = source_type
    return record


def _handle_media(content_selector: Any, metadata: ElementMetadata) -> list[Element]:
    tag = tag_name(content_selector)
    base = _source_of(metadata)
    own_source = _attributes(content_selector).get(ContentDataKeys.SRC)
    child_source = _handle_source(content_selector.css(":scope > *")).get(ContentDataKeys.SRC)
    url = own_source or child_source
    if url is None:
        return []
    return [_element(resolve_relative_url(url, base), metadata, **{ItemDataKeys.HTML_TAGS: [tag]})]


TAG_HANDLERS: dict[str, Callable[[Any, ElementMetadata], list[Element]]] = {
    HTMLTags.IMG: _handle_img,
    HTMLTags.INPUT: _handle_input,
    HTMLTags.SVG: _handle_svg,
    HTMLTags.IFRAME: _handle_iframe,
    HTMLTags.AUDIO: _handle_media,
    HTMLTags.VIDEO: _handle_media,
    HTMLTags.EMBED: _handle_embed,
    HTMLTags.BR: _handle_br,
}


def get_handler(tag: str | None) -> Callable[[Any, ElementMetadata], list[Element]] | None:
    return TAG_HANDLERS.get(tag) if tag is not None else None
