"""PDF coordinates and the merge of one loader's elements into another's by coordinates.

Coordinates are [left, right, bottom, top] in points, origin at the page's top left and y growing
downward; `page_number` counts pages from 1. The geometry runs in the engine.
"""

from __future__ import annotations

from collections.abc import Callable, Iterable, Sequence
from typing import TYPE_CHECKING, Any, TypeVar

from kavo_ferrant import _native
from kavo_ferrant.model.element_dicts import UNCATEGORIZED_TEXT

if TYPE_CHECKING:
    from kavo_ferrant.model.element import Element

COORDINATES_LENGTH = 4

_FONT_KEYS = ("font_size", "font_family", "font_color")

_Key = TypeVar("_Key")


def bbox_to_coordinates(bbox: Sequence[float]) -> list[int]:
    """Turn a PDF rectangle (x0, y0, x1, y1) into integer coordinates, halves rounding to even."""
    return _native.bbox_to_coordinates(bbox)


def is_object_inside_box(
    object_coordinates: Sequence[float], box_coordinates: Sequence[float], threshold: float = 1
) -> bool:
    """Whether at least `threshold` of the object's area lies inside the box."""
    if len(object_coordinates) != COORDINATES_LENGTH or len(box_coordinates) != COORDINATES_LENGTH:
        return False
    return _native.is_object_inside_box(object_coordinates, box_coordinates, threshold)


def calculate_object_intersection_over_box_area(
    object_coordinates: Sequence[float], box_coordinates: Sequence[float]
) -> float:
    """The share of the object's area inside the box; points and segments by position and length."""
    return _native.calculate_object_intersection_over_box_area(object_coordinates, box_coordinates)


def merge_loaded_elements_by_coordinates(
    loaded_elements: list[Element], existing_loaded_elements: list[Element], **kwargs: Any
) -> list[Element]:
    """Merge new elements (such as tables) into existing ones.

    Each new element takes the place of the uncategorized elements of its page that it covers and
    takes over their dominant fonts and their links; a new element that covers none is left out.
    Existing elements of any other structure always stay. The caller's `loaded_elements` list
    ends up holding the combined new elements.
    """
    threshold = kwargs.get("is_object_inside_box_threshold", 1)
    merge_element_with_duplicates: Callable[[Element, list[Element]], Element] = kwargs.get(
        "merge_element_with_duplicates", _merge_element_with_duplicates
    )
    candidates = _PageCandidates(existing_loaded_elements)
    duplicates = _get_elements_inside_loaded_elements(
        loaded_elements, existing_loaded_elements, threshold, candidates
    )
    for position, element_duplicates in enumerate(duplicates):
        loaded_elements[position] = merge_element_with_duplicates(loaded_elements[position], element_duplicates)

    holders = _first_holders(loaded_elements, candidates, threshold)
    placed = [False] * len(loaded_elements)
    merged: list[Element] = []
    for existing_element in existing_loaded_elements:
        holder = holders.get(id(existing_element))
        if holder is None:
            merged.append(existing_element)
        elif not placed[holder]:
            placed[holder] = True
            merged.append(loaded_elements[holder])
    return merged


def _get_elements_inside_loaded_elements(
    loaded_elements: list[Element],
    existing_loaded_elements: list[Element],
    is_object_inside_box_threshold: float,
    candidates: _PageCandidates | None = None,
) -> list[list[Element]]:
    """For each new element, the uncategorized existing elements of its page that it covers."""
    candidates = candidates or _PageCandidates(existing_loaded_elements)
    duplicates: list[list[Element]] = [[] for _ in loaded_elements]
    for page, positions in _positions_by_page(loaded_elements).items():
        page_candidates, candidate_boxes = candidates.on(page)
        containers, container_boxes = _complete_boxes((position, loaded_elements[position]) for position in positions)
        inside = _native.objects_inside_boxes(candidate_boxes, container_boxes, is_object_inside_box_threshold)
        for position, covered in zip(containers, inside):
            duplicates[position] = [page_candidates[index] for index in covered]
    return duplicates


def _first_holders(loaded_elements: list[Element], candidates: _PageCandidates, threshold: float) -> dict[int, int]:
    """Maps each existing element taken over (by identity) to the first new element that covers it."""
    holders: dict[int, int] = {}
    for page, positions in _positions_by_page(loaded_elements).items():
        page_candidates, candidate_boxes = candidates.on(page)
        containers, container_boxes = _complete_boxes((position, loaded_elements[position]) for position in positions)
        for element, holder in zip(page_candidates, _native.first_box_holding(candidate_boxes, container_boxes, threshold)):
            if holder is not None:
                holders[id(element)] = containers[holder]
    return holders


class _PageCandidates:
    """The existing elements that a new element may take over, by page, each page read once."""

    def __init__(self, existing_loaded_elements: list[Element]) -> None:
        self._by_page = _grouped_elements_by_page(existing_loaded_elements)
        self._read: dict[Any, tuple[list[Element], list[Sequence[float]]]] = {}

    def on(self, page: Any) -> tuple[list[Element], list[Sequence[float]]]:
        """The uncategorized elements of the page with complete coordinates, and those coordinates."""
        if page not in self._read:
            self._read[page] = _complete_boxes(
                (element, element) for element in self._by_page.get(page, ()) if element.structure == UNCATEGORIZED_TEXT
            )
        return self._read[page]


def _grouped_elements_by_page(elements: list[Element]) -> dict[Any, list[Element]]:
    """The elements of each page number, in input order; those without one share one group."""
    grouped: dict[Any, list[Element]] = {}
    for element in elements:
        grouped.setdefault(_extra(element).get("page_number"), []).append(element)
    return grouped


def _positions_by_page(elements: list[Element]) -> dict[Any, list[int]]:
    grouped: dict[Any, list[int]] = {}
    for position, element in enumerate(elements):
        grouped.setdefault(_extra(element).get("page_number"), []).append(position)
    return grouped


def _complete_boxes(keyed_elements: Iterable[tuple[_Key, Element]]) -> tuple[list[_Key], list[Sequence[float]]]:
    """Keep the elements whose coordinates are complete: the others lie inside nothing."""
    keys: list[_Key] = []
    boxes: list[Sequence[float]] = []
    for key, element in keyed_elements:
        coordinates = _extra(element).get("coordinates", [])
        if len(coordinates) == COORDINATES_LENGTH:
            keys.append(key)
            boxes.append(coordinates)
    return keys, boxes


def _merge_element_with_duplicates(new_element: Element, duplicate_elements: list[Element]) -> Element:
    """Give the new element the fonts that dominate its duplicates by text length, and their links."""
    tallies: dict[str, dict[Any, int]] = {key: {} for key in _FONT_KEYS}
    links: list[Any] = []
    for duplicate in duplicate_elements:
        metadata = _extra(duplicate)
        weight = len(duplicate.text)
        for key, tally in tallies.items():
            value = metadata.get(key)
            if value is not None:
                tally[value] = tally.get(value, 0) + weight
        links.extend(metadata.get("links", []))
    for key, tally in tallies.items():
        if tally:
            setattr(new_element.metadata, key, max(tally, key=tally.__getitem__))
    if links:
        new_element.metadata.links = links
    return new_element


def _extra(element: Element) -> dict[str, Any]:
    """The metadata keys beyond the three declared fields (read directly: the merge is hot)."""
    return element.metadata.__pydantic_extra__ or {}
