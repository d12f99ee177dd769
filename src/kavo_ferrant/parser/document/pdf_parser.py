"""Structure of PDF elements from fonts, page positions, layout roles and classes."""

from __future__ import annotations

from typing import Any

from kavo_ferrant._native import parser as _native_layout
from kavo_ferrant.exceptions import InvalidElementsError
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
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.engine_border import EngineBorder, element_value_error
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc

_STEP = "PDFParser.parse"
_layout = EngineBorder(
    _native_layout,
    fields={
        "positions": "metadata coordinates (bottom, top)",
        "position": "metadata coordinates (bottom, top)",
        "pages": "metadata page_number",
        "declared_pages": "metadata page_number",
        "page_heights": "metadata layout_height",
        "page_height": "metadata layout_height",
        "families": "metadata font_family",
        "family": "metadata font_family",
        "sizes": "metadata font_size",
        "size": "metadata font_size",
        "texts": "text",
    },
    step=_STEP,
)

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


def _extras(elements: list[Element]) -> list[dict[str, Any]]:
    # Loader keys are extra fields of the metadata; reading that mapping
    # directly is several times faster than attribute access on long documents.
    return [element.metadata.__pydantic_extra__ for element in elements]


def _font_style(extra: dict[str, Any]) -> FontStyle:
    return (extra.get("font_family", ""), extra.get("font_size", 0))


def _position(extra: dict[str, Any]) -> Position | None:
    coordinates = extra.get("coordinates")
    return (coordinates[2], coordinates[3]) if coordinates else None


def _font_style_frequency(kinds: list[Any], families: list[Any], sizes: list[Any], lengths: list[int]) -> list[tuple[int, int]]:
    """The engine's count, naming the element whose font family is no string: the engine reads
    each family itself, past the border's check."""
    try:
        return _layout.font_style_frequency(kinds, families, sizes, lengths)
    except InvalidElementsError:
        raise
    except TypeError:
        refused = next((index for index, family in enumerate(families) if family is not None and not isinstance(family, str)), None)
        if refused is None:
            raise
        raise element_value_error(_STEP, refused, "metadata font_family", families[refused], "is not a string") from None


def _kinds(elements: list[Element]) -> list[Any]:
    return [_KIND_OF_STRUCTURE.get(element.structure, _LayoutKind.other) for element in elements]


def _values(extras: list[dict[str, Any]], key: str, default: Any, kinds: list[Any] | None = None) -> list[Any]:
    """One metadata value per element; with `kinds`, only uncategorized elements are read."""
    if kinds is None:
        return [extra.get(key, default) for extra in extras]
    uncategorized = _LayoutKind.uncategorized
    return [extra.get(key, default) if kind == uncategorized else default for extra, kind in zip(extras, kinds)]


def _uncategorized_font_columns(extras: list[dict[str, Any]], kinds: list[Any]) -> tuple[list[Any], list[Any]]:
    """Font families and sizes of uncategorized text; other elements are not read."""
    return _values(extras, "font_family", "", kinds), _values(extras, "font_size", 0, kinds)


def _apply_kinds(elements: list[Element], before: list[Any], after: list[Any]) -> list[Element]:
    for element, old, new in zip(elements, before, after):
        if new != old:
            element.structure = _STRUCTURE_OF_KIND[new]
    return elements


def _structure_of_rank(rank: int | None) -> str:
    if rank is None:
        return PARAGRAPH
    return TITLE if rank == 0 else HEADING[rank]


def _apply_metadata_table(elements: list[Element], key: str, table: dict[str, str]) -> list[Element]:
    for element in elements:
        value = element.metadata.__pydantic_extra__.get(key)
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
    @paused_cyclic_gc()
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts with their structure set, one per input, in order.

        Keyword argument: `header_footer_tolerance` (default 0), how far in
        points two positions may differ and still count as the same line.
        """
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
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
            elements, lambda element: structure_of_style.get(_font_style(element.metadata.__pydantic_extra__), PARAGRAPH)
        )

    def _set_null_style_elements_as_paragraph(self, elements: list[Element]) -> list[Element]:
        for element, extra in zip(elements, _extras(elements)):
            has_no_style = extra.get("font_family") is None and extra.get("font_size") is None
            if element.structure == UNCATEGORIZED_TEXT and has_no_style:
                element.structure = PARAGRAPH
        return elements

    def _get_y_coordinate_page_frequency(self, elements: list[Element]) -> dict[Position, int]:
        extras = _extras(elements)
        positions = [_position(extra) for extra in extras]
        counted = _layout.y_coordinate_page_frequency(positions, _values(extras, "page_number", -1))
        return {positions[index]: count for index, count in counted}

    def _get_font_style_frequency(self, loaded_elements: list[Element]) -> dict[FontStyle, int]:
        kinds = _kinds(loaded_elements)
        families, sizes = _uncategorized_font_columns(_extras(loaded_elements), kinds)
        lengths = [len(element.text) for element in loaded_elements]
        counted = _font_style_frequency(kinds, families, sizes, lengths)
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
        extras, kinds = _extras(elements), _kinds(elements)
        positions = [_position(extra) for extra in extras]
        # The first body line of every full page recurs at one position too;
        # only a text that recurs there (page numbers aside) runs across pages.
        text_frequency = _layout.running_text_frequency(
            positions,
            _values(extras, "page_number", -1),
            [element.text for element in elements],
            header_footer_tolerance,
        )
        uncategorized = _LayoutKind.uncategorized
        # Each element's own page height: a page height taken from one element
        # for all would turn body text into footers when that element (a
        # tabula table, say) carries none.
        marked = _layout.mark_headers_and_footers(
            kinds,
            [position if kind == uncategorized else None for position, kind in zip(positions, kinds)],
            _values(extras, "page_number", None),
            _values(extras, "layout_height", None),
            list(widened.items()),
            text_frequency,
        )
        return _apply_kinds(elements, kinds, marked)

    def _is_element_footnote_candidate(self, element: Element, paragraph_font_style: FontStyle) -> bool:
        extra = element.metadata.model_extra
        family, size = _font_style(extra)
        return _layout.is_footnote_candidate(
            _position(extra), extra.get("layout_height", 0), family, size, paragraph_font_style[1]
        )

    def _is_element_footnote(self, footnote_candidates: Element, uncategorized_elements: list[Element]) -> bool:
        return _layout.is_confirmed_footnote(
            _position(footnote_candidates.metadata.model_extra),
            [_position(extra) for extra in _extras(uncategorized_elements)],
        )

    def _define_element_structure_for_footnote(
        self, elements: list[Element], paragraph_font_style: FontStyle
    ) -> list[Element]:
        extras, kinds = _extras(elements), _kinds(elements)
        families, sizes = _uncategorized_font_columns(extras, kinds)
        other = _LayoutKind.other
        marked = _layout.mark_footnotes(
            kinds,
            [_position(extra) if kind != other else None for extra, kind in zip(extras, kinds)],
            _values(extras, "page_number", -1),
            _values(extras, "layout_height", 0, kinds),
            families,
            sizes,
            paragraph_font_style[1],
        )
        return _apply_kinds(elements, kinds, marked)

    def _define_font_style_structure_category(
        self, elements: list[Element], paragraph_font_style: FontStyle
    ) -> dict[FontStyle, str]:
        kinds = _kinds(elements)
        families, sizes = _uncategorized_font_columns(_extras(elements), kinds)
        paragraph_family, paragraph_size = paragraph_font_style
        ranks = _layout.font_style_ranks(kinds, families, sizes, paragraph_family, paragraph_size, len(HEADING) - 1)
        return {(families[index], sizes[index]): _structure_of_rank(rank) for index, rank in ranks}

    def _define_structure_based_on_metadata_role(self, elements: list[Element]) -> list[Element]:
        return _apply_metadata_table(elements, "role", ROLE_TO_STRUCTURE)

    def _define_structure_based_on_metadata_class_name(self, elements: list[Element]) -> list[Element]:
        return _apply_metadata_table(elements, "class_name", CLASS_NAME_TO_STRUCTURE)
