"""Captions for table elements from the text next to them."""

from __future__ import annotations

import re
from collections.abc import Callable
from typing import Any

from kavo_ferrant.model.element import HEADING, PARAGRAPH, TABLE, TITLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.parser_utils import remove_blank_elements
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors

TABLE_AND_CAPTION_STRUCTURE: list[str] = [TABLE, PARAGRAPH, TITLE, UNCATEGORIZED_TEXT, *HEADING]

UPPER_ELEMENT_IS_CAPTION = "upper_element_is_caption"
LOWER_ELEMENT_IS_CAPTION = "lower_element_is_caption"
MAX_CAPTION_LENGTH = "max_caption_length"
REMOVE_CAPTION_FROM_ELEMENT = "remove_caption_from_element"
MAX_CAPTION_ELEMENTS = "max_caption_elements"
UPPER_CAPTION_EXTRACTOR = "upper_caption_extractor"
LOWER_CAPTION_EXTRACTOR = "lower_caption_extractor"

_DEFAULT_MAX_CAPTION_LENGTH = 400
_DEFAULT_MAX_CAPTION_ELEMENTS = 1
_CAPTION_SEPARATOR = "\n\n"
_SENTENCE_END = re.compile(r"[.!?]")
_SENTENCE_END_KEPT = re.compile(r"([.!?])")

CaptionExtractor = Callable[[str], tuple[str, str]]


def curry_upper_caption_extractor(remove_caption_from_element: bool) -> CaptionExtractor:
    """The default upper extractor, which keeps the last sentence."""

    def extract_upper_caption(text: str) -> tuple[str, str]:
        sentences = [piece for piece in _SENTENCE_END.split(text) if piece.strip()]
        # A text of terminators and whitespace alone (a dotted leader line)
        # holds no sentence: it gives no caption and keeps its text.
        caption = text[text.rindex(sentences[-1]) :] if sentences else ""
        remaining = text[: len(text) - len(caption)] if remove_caption_from_element else text
        return caption, remaining

    return extract_upper_caption


def curry_lower_caption_extractor(remove_caption_from_element: bool) -> CaptionExtractor:
    """The default lower extractor, which keeps the first sentence."""

    def extract_lower_caption(text: str) -> tuple[str, str]:
        pieces = _SENTENCE_END_KEPT.split(text)
        caption = pieces[0] + pieces[1] if len(pieces) > 1 else text
        remaining = text[len(caption) :].lstrip() if remove_caption_from_element else text
        return caption, remaining

    return extract_lower_caption


def _can_join(candidate: Element, table_caption: str, caption_elements_count: int, **kwargs: Any) -> bool:
    """Whether one more element may join a caption: no table, and both limits kept."""
    return (
        candidate.structure != TABLE
        and caption_elements_count < kwargs.get(MAX_CAPTION_ELEMENTS, _DEFAULT_MAX_CAPTION_ELEMENTS)
        and len(table_caption) + len(candidate.text) < kwargs.get(MAX_CAPTION_LENGTH, _DEFAULT_MAX_CAPTION_LENGTH)
    )


class TableCaptionParser(BaseParser):
    """Attaches the text above and below a table as its captions.

    Keyword arguments: "upper_element_is_caption" (default True),
    "lower_element_is_caption" (False), "max_caption_length" (400),
    "max_caption_elements" (1), "remove_caption_from_element" (False),
    "upper_caption_extractor" and "lower_caption_extractor" (the default
    extractors for the removal flag). Headers, footers, footnotes, pages and
    media are invisible to captioning.
    """

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts with the tables captioned and emptied sources dropped."""
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        elements = remove_blank_elements(Element.from_list_dict(loaded_elements))
        working = [
            element.model_copy(deep=True) for element in elements if element.structure in TABLE_AND_CAPTION_STRUCTURE
        ]
        if kwargs.get(UPPER_ELEMENT_IS_CAPTION, True):
            self._extract_upper_table_caption(working, **kwargs)
        if kwargs.get(LOWER_ELEMENT_IS_CAPTION, False):
            self._extract_lower_table_caption(working, **kwargs)
        captioned = iter(working)
        elements = [
            next(captioned) if element.structure in TABLE_AND_CAPTION_STRUCTURE else element for element in elements
        ]
        return Element.to_list_dict(remove_blank_elements(elements))

    def _is_table_with_upper_caption(self, elements: list[Element], index: int) -> bool:
        return index != 0 and elements[index].structure == TABLE and elements[index - 1].structure != TABLE

    def _can_include_previous_element(
        self, elements: list[Element], table_caption: str, index: int, caption_elements_count: int, **kwargs: Any
    ) -> bool:
        position = index - caption_elements_count - 1
        return position >= 0 and _can_join(elements[position], table_caption, caption_elements_count, **kwargs)

    def _set_element_table_upper_caption(self, table: Element, table_caption: str) -> Element:
        caption = table_caption.strip()
        # An emptied or blank source gives no caption rather than an empty one.
        if caption:
            table.text = caption + _CAPTION_SEPARATOR + table.text
            table.metadata.upper_table_caption = caption
        return table

    def _extract_upper_table_caption(self, elements: list[Element], **kwargs: Any) -> list[Element]:
        remove_caption = kwargs.get(REMOVE_CAPTION_FROM_ELEMENT, False)
        max_length = kwargs.get(MAX_CAPTION_LENGTH, _DEFAULT_MAX_CAPTION_LENGTH)
        extractor = kwargs.get(UPPER_CAPTION_EXTRACTOR, curry_upper_caption_extractor(remove_caption))
        for index in range(len(elements)):
            if not self._is_table_with_upper_caption(elements, index):
                continue
            nearest = elements[index - 1]
            count, caption = 1, nearest.text
            while self._can_include_previous_element(elements, caption, index, count, **kwargs):
                candidate = elements[index - count - 1]
                count, caption = count + 1, candidate.text + "\n" + caption
                if remove_caption:
                    candidate.text = ""
            caption = self._shorten_caption(nearest, caption, max_length, extractor, remove_caption)
            self._set_element_table_upper_caption(elements[index], caption)
        return elements

    def _is_table_with_lower_caption(self, elements: list[Element], index: int) -> bool:
        last_index = len(elements) - 1
        return index != last_index and elements[index].structure == TABLE and elements[index + 1].structure != TABLE

    def _can_include_next_element(
        self,
        elements: list[Element],
        table_caption: str,
        index: int,
        caption_elements_count: int,
        last_index: int,
        **kwargs: Any,
    ) -> bool:
        position = index + caption_elements_count + 1
        return position <= last_index and _can_join(elements[position], table_caption, caption_elements_count, **kwargs)

    def _set_element_table_lower_caption(self, table: Element, table_caption: str) -> Element:
        caption = table_caption.strip()
        if caption:
            table.text = table.text + _CAPTION_SEPARATOR + caption
            table.metadata.lower_table_caption = caption
        return table

    def _extract_lower_table_caption(self, elements: list[Element], **kwargs: Any) -> list[Element]:
        remove_caption = kwargs.get(REMOVE_CAPTION_FROM_ELEMENT, False)
        max_length = kwargs.get(MAX_CAPTION_LENGTH, _DEFAULT_MAX_CAPTION_LENGTH)
        extractor = kwargs.get(LOWER_CAPTION_EXTRACTOR, curry_lower_caption_extractor(remove_caption))
        last_index = len(elements) - 1
        for index in range(len(elements)):
            if not self._is_table_with_lower_caption(elements, index):
                continue
            nearest = elements[index + 1]
            count, caption = 1, nearest.text
            while self._can_include_next_element(elements, caption, index, count, last_index, **kwargs):
                candidate = elements[index + count + 1]
                count, caption = count + 1, caption + "\n" + candidate.text
                if remove_caption:
                    candidate.text = ""
            caption = self._shorten_caption(nearest, caption, max_length, extractor, remove_caption)
            self._set_element_table_lower_caption(elements[index], caption)
        return elements

    @staticmethod
    def _shorten_caption(
        nearest: Element, caption: str, max_length: Any, extractor: CaptionExtractor, remove_caption: Any
    ) -> str:
        """Cut an over-long caption with the extractor; the nearest source keeps the rest."""
        if len(caption) > max_length:
            caption, nearest.text = extractor(caption)
        elif remove_caption:
            nearest.text = ""
        return caption
