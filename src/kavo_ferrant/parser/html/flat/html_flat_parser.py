"""Sets each flat HTML element's structure from its tag path."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.model.element import PARAGRAPH
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.html_constants import HTMLTags, ItemDataKeys, Structure

_MEDIA_TAGS = (HTMLTags.IMG, HTMLTags.SVG, HTMLTags.VIDEO, HTMLTags.AUDIO)


def _structure_of_path(path: list[str]) -> str:
    if path and path[-1] in _MEDIA_TAGS:
        return Structure.get_structure(path[-1]) or PARAGRAPH
    for tag in path:
        structure = Structure.get_structure(tag)
        if structure is not None:
            return structure
    return PARAGRAPH


class HTMLFlatParser(BaseParser):
    """The outermost mapped tag of the path decides; a media element keeps its own structure."""

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse", records=False)
        for element in loaded_elements:
            element[ItemDataKeys.STRUCTURE] = PARAGRAPH
            path = element["metadata"].get(ItemDataKeys.HTML_TAGS, [])
            element[ItemDataKeys.STRUCTURE] = _structure_of_path(path)
        return loaded_elements
