"""Structure of PDF elements from fonts, page positions, layout roles and classes."""

from __future__ import annotations

from typing import Any

from kavo_ferrant._native import parser as _layout
from kavo_ferrant.model.element import (
    FOOTER,
    FOOTNOTE,
    HEADER,
    HEADING,
    IMAGE,
    PARAGRAPH,
    TABLE,
    TITLE,
    UNCATEGORIZED_TEXT,
    Element,
)
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.parser_utils import assign_uncategorized_structures
from kavo_ferrant.utils.exception_utils import normalize_errors

HEADER_THRESHOLD_POSITION: int = _layout.HEADER_THRESHOLD_POSITION
FOOTER_THRESHOLD_POSITION: int = _layout.FOOTER_THRESHOLD_POSITION
FOOTNOTE_POSITION_RATIO: float = _layout.FOOTNOTE_POSITION_RATIO

ROLE_TO_STRUCTURE: dict[str, str] = {
    "title": TITLE,
    "sectionHeading": HEADING[1],
    "footnote": FOOTNOTE,
    "pageHeader": HEADER,
    "pageFooter": FOOTER,
    "pageNumber": FOOTER,
}

CLASS_NAME_TO_STRUCTURE: dict[str, str] = {
    "text": PARAGRAPH,
    "content": PARAGRAPH,
    "abstract": PARAGRAPH,
    "aside_text": PARAGRAPH,
    "vertical_text": PARAGRAPH,
    "doc_title": TITLE,
    "paragraph_title": HEADING[1],
    "figure_title": PARAGRAPH,
    "header": HEADER,
    "header_image": HEADER,
    "footer": FOOTER,
    "footer_image": FOOTER,
    "number": FOOTER,
    "footnote": FOOTNOTE,
    "vision_footnote": FOOTNOTE,
    "inline_formula": PARAGRAPH,
    "display_formula": PARAGRAPH,
    "formula_number": PARAGRAPH,
    "algorithm": PARAGRAPH,
    "figure": IMAGE,
    "image": IMAGE,
    "chart": IMAGE,
    "seal": IMAGE,
    "table": TABLE,
    "reference": PARAGRAPH,
    "reference_content": PARAGRAPH,
}

_LayoutKind = _layout.LayoutKind
_KIND_OF_STRUCTURE = {UNCATEGORIZED_TEXT: _LayoutKind.uncategorized, FOOTNOTE: _LayoutKind.footnote}
_STRUCTURE_OF_KIND = {
    _LayoutKind.uncategorized: UNCATEGORIZED_TEXT,
    _LayoutKind.footnote: FOOTNOTE,
    _LayoutKind.header: HEADER,
    _LayoutKind.footer: FOOTER,
}

FontStyle = tuple[str, int]
Position = tuple[int, int]


def _font_style(element: Element) -> FontStyle:
    return (getattr(element.metadata, "font_family", ""), getattr(element.metadata, "font_size", 0))


def _position(element: Element) -> Position | None:
    coordinates = getattr(element.metadata, "coordinates", None)
    return (coordinates[2], coordinates[3]) if coordinates else None


def _kinds(elements: list[Element]) -> list[Any]:
    return [_KIND_OF_STRUCTURE.get(element.structure, _LayoutKind.other) for element in elements]


def _pages(elements: list[Element]) -> list[Any]:
    return [getattr(element.metadata, "page_number", -1) for element in elements]


def _uncategorized_font_columns(elements: list[Element]) -> tuple[list[Any], list[Any]]:
    """Font families and sizes of uncategorized text; other elements are not read."""
    styles = [
        _font_style(element) if element.structure == UNCATEGORIZED_TEXT else ("", 0) for element in elements
    ]
    return [family for family, _ in styles], [size for _, size in styles]


def _apply_kinds(elements: list[Element], kinds: list[Any]) -> list[Element]:
    for element, kind in zip(elements, kinds):
        if kind in _STRUCTURE_OF_KIND:
            element.structure = _STRUCTURE_OF_KIND[kind]
    return elements


def _structure_of_rank(rank: int | None) -> str:
    if rank is None:
        return PARAGRAPH
    return TITLE if rank == 0 else HEADING[rank]


def _apply_metadata_table(elements: list[Element], key: str, table: dict[str, str]) -> list[Element]:
    for element in elements:
        value = getattr(element.metadata, key, None)
        if value is not None and value in table:
            element.structure = table[value]
    return elements


class PDFParser(BaseParser):
    """Gives PDF elements their final structure.

    Running headers and footers come from positions recurring across pages,
    footnotes from small text at the foot of a page, the title and heading
    levels from font styles, and layout roles and classes from cloud loaders
    override everything else.
    """

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts with their structure set, one per input, in order.

        Keyword argument: `header_footer_tolerance` (default 0), how far in
        points two positions may differ and still count as the same line.
        """
        elements = Element.from_list_dict(loaded_elements)
        header_footer_tolerance = kwargs.get("header_footer_tolerance", 0)
        elements = self._define_structure_based_on_metadatas(elements, header_footer_tolerance)
        elements = self._define_structure_based_on_metadata_role(elements)
        elements = self._define_structure_based_on_metadata_class_name(elements)
        return Element.to_list_dict(elements)

    def _define_structure_based_on_metadatas(
        self, elements: list[Element], header_footer_tolerance: int
    ) -> list[Element]:
        self._set_null_style_elements_as_paragraph(elements)
        y_coordinate_frequency = self._get_y_coordinate_page_frequency(elements)
        font_style_frequency = self._get_font_style_frequency(elements)
        if not font_style_frequency:
            return elements
        self._define_element_structure_for_header_footer(elements, y_coordinate_frequency, header_footer_tolerance)
        # max keeps the first of equal counts, as a stable sort by count would
        paragraph_font_style = max(font_style_frequency, key=font_style_frequency.__getitem__)
        self._define_element_structure_for_footnote(elements, paragraph_font_style)
        structure_of_style = self._define_font_style_structure_category(elements, paragraph_font_style)
        return assign_uncategorized_structures(
            elements, lambda element: structure_of_style.get(_font_style(element), PARAGRAPH)
        )

    def _set_null_style_elements_as_paragraph(self, elements: list[Element]) -> list[Element]:
        for element in elements:
            metadata = element.metadata
            has_no_style = (
                getattr(metadata, "font_family", None) is None and getattr(metadata, "font_size", None) is None
            )
            if element.structure == UNCATEGORIZED_TEXT and has_no_style:
                element.structure = PARAGRAPH
        return elements

    def _get_y_coordinate_page_frequency(self, elements: list[Element]) -> dict[Position, int]:
        positions = [_position(element) for element in elements]
        counted = _layout.y_coordinate_page_frequency(positions, _pages(elements))
        return {positions[index]: count for index, count in counted}

    def _get_font_style_frequency(self, loaded_elements: list[Element]) -> dict[FontStyle, int]:
        families, sizes = _uncategorized_font_columns(loaded_elements)
        lengths = [len(element.text) for element in loaded_elements]
        counted = _layout.font_style_frequency(_kinds(loaded_elements), families, sizes, lengths)
        return {(families[index], sizes[index]): count for index, count in counted}

    def _get_frequency_with_tolerance(
        self, element_y_coordinate_frequency: dict[Position, int], header_footer_tolerance: int
    ) -> dict[Position, int]:
        widened = _layout.frequency_with_tolerance(
            list(element_y_coordinate_frequency.items()), header_footer_tolerance
        )
        return dict(zip(element_y_coordinate_frequency, widened))

    def _define_element_structure_for_header_footer(
        self,
        elements: list[Element],
        element_y_coordinate_frequency: dict[Position, int],
        header_footer_tolerance: int,
    ) -> list[Element]:
        widened = self._get_frequency_with_tolerance(element_y_coordinate_frequency, header_footer_tolerance)
        kinds = _kinds(elements)
        positions = [
            _position(element) if kind == _LayoutKind.uncategorized else None
            for element, kind in zip(elements, kinds)
        ]
        # Each element's own page height: a page height taken from one element
        # for all would turn body text into footers when that element (a
        # tabula table, say) carries none.
        marked = _layout.mark_headers_and_footers(
            kinds,
            positions,
            [getattr(element.metadata, "page_number", None) for element in elements],
            [getattr(element.metadata, "layout_height", None) for element in elements],
            list(widened.items()),
        )
        return _apply_kinds(elements, marked)

    def _is_element_footnote_candidate(self, element: Element, paragraph_font_style: FontStyle) -> bool:
        family, size = _font_style(element)
        return _layout.is_footnote_candidate(
            _position(element),
            getattr(element.metadata, "layout_height", 0),
            family,
            size,
            paragraph_font_style[1],
        )

    def _is_element_footnote(self, footnote_candidates: Element, uncategorized_elements: list[Element]) -> bool:
        return _layout.is_confirmed_footnote(
            _position(footnote_candidates), [_position(element) for element in uncategorized_elements]
        )

    def _define_element_structure_for_footnote(
        self, elements: list[Element], paragraph_font_style: FontStyle
    ) -> list[Element]:
        kinds = _kinds(elements)
        families, sizes = _uncategorized_font_columns(elements)
        marked = _layout.mark_footnotes(
            kinds,
            [_position(element) if kind != _LayoutKind.other else None for element, kind in zip(elements, kinds)],
            _pages(elements),
            [
                getattr(element.metadata, "layout_height", 0) if kind == _LayoutKind.uncategorized else 0
                for element, kind in zip(elements, kinds)
            ],
            families,
            sizes,
            paragraph_font_style[1],
        )
        return _apply_kinds(elements, marked)

    def _define_font_style_structure_category(
        self, elements: list[Element], paragraph_font_style: FontStyle
    ) -> dict[FontStyle, str]:
        families, sizes = _uncategorized_font_columns(elements)
        paragraph_family, paragraph_size = paragraph_font_style
        ranks = _layout.font_style_ranks(
            _kinds(elements), families, sizes, paragraph_family, paragraph_size, len(HEADING) - 1
        )
        return {(families[index], sizes[index]): _structure_of_rank(rank) for index, rank in ranks}

    def _define_structure_based_on_metadata_role(self, elements: list[Element]) -> list[Element]:
        return _apply_metadata_table(elements, "role", ROLE_TO_STRUCTURE)

    def _define_structure_based_on_metadata_class_name(self, elements: list[Element]) -> list[Element]:
        return _apply_metadata_table(elements, "class_name", CLASS_NAME_TO_STRUCTURE)
