from __future__ import annotations

import random
from typing import Any

import pytest

from kavo_ferrant.loader.pdf.pdf_loader_utils import (
    COORDINATES_LENGTH,
    _grouped_elements_by_page,
    bbox_to_coordinates,
    calculate_object_intersection_over_box_area,
    is_object_inside_box,
    merge_loaded_elements_by_coordinates,
)
from kavo_ferrant.model.element import IMAGE, TABLE, UNCATEGORIZED_TEXT, Element

BOX = [0, 10, 10, 0]


def reference_ratio(o: list[float], b: list[float]) -> float:
    """The covered share written in Python, step by step: the engine must agree to the last bit."""
    w, h = o[1] - o[0], o[2] - o[3]
    left, right = max(o[0], b[0]), min(o[1], b[1])
    bottom, top = min(o[2], b[2]), max(o[3], b[3])
    if w == 0 and h == 0:
        return 1.0 if b[0] <= o[0] <= b[1] and b[3] <= o[3] <= b[2] else 0.0
    if w == 0:
        return max(0, bottom - top) / h if b[0] <= o[0] <= b[1] else 0.0
    if h == 0:
        return max(0, right - left) / w if b[3] <= o[3] <= b[2] else 0.0
    return max(0, right - left) * max(0, bottom - top) / (w * h)


@pytest.mark.parametrize(
    ("bbox", "coordinates"),
    [
        pytest.param((10.5, 20.5, 30.5, 40.5), [10, 30, 40, 20], id="halves-to-even"),
        pytest.param((0.4, 1.6, 2.5, 3.5), [0, 2, 4, 2], id="mixed"),
        pytest.param((72.0, 100.49, 540.51, 700.5), [72, 541, 700, 100], id="page-scale"),
        pytest.param([1, 2, 3, 4], [1, 3, 4, 2], id="integers"),
    ],
)
def test_bbox_to_coordinates(bbox: Any, coordinates: list[int]) -> None:
    result = bbox_to_coordinates(bbox)
    assert result == coordinates
    assert all(type(value) is int for value in result)


def test_bbox_to_coordinates_agrees_with_python_round() -> None:
    generator = random.Random(7)
    for _ in range(2000):
        bbox = [generator.choice([generator.uniform(-1000, 1000), generator.randint(-2000, 2000) / 2]) for _ in range(4)]
        assert bbox_to_coordinates(bbox) == [round(bbox[0]), round(bbox[2]), round(bbox[3]), round(bbox[1])]


@pytest.mark.parametrize(
    ("obj", "ratio"),
    [
        pytest.param([2, 8, 8, 2], 1.0, id="inside"),
        pytest.param(BOX, 1.0, id="equal"),
        pytest.param([5, 15, 10, 0], 0.5, id="half"),
        pytest.param([0, 20, 20, 0], 0.25, id="quarter"),
        pytest.param([12, 20, 8, 2], 0.0, id="beside"),
        pytest.param([5, 5, 5, 5], 1.0, id="point-inside"),
        pytest.param([10, 10, 10, 10], 1.0, id="point-on-corner"),
        pytest.param([11, 11, 5, 5], 0.0, id="point-outside"),
        pytest.param([5, 5, 20, 0], 0.5, id="vertical-half"),
        pytest.param([0, 20, 5, 5], 0.5, id="horizontal-half"),
        pytest.param([5, 5, 20, 11], 0.0, id="vertical-below"),
    ],
)
def test_covered_share(obj: list[float], ratio: float) -> None:
    assert calculate_object_intersection_over_box_area(obj, BOX) == ratio


def test_covered_share_agrees_with_python_bit_for_bit() -> None:
    generator = random.Random(11)

    def value() -> float:
        return generator.choice([generator.randint(-5, 15), generator.uniform(-5, 15), generator.randint(-10, 30) / 2])

    for _ in range(5000):
        obj = [value() for _ in range(4)]
        if generator.random() < 0.2:
            obj[1] = obj[0]
        if generator.random() < 0.2:
            obj[2] = obj[3]
        box = [value() for _ in range(4)]
        assert calculate_object_intersection_over_box_area(obj, box) == reference_ratio(obj, box), (obj, box)


@pytest.mark.parametrize(
    ("obj", "box", "threshold", "inside"),
    [
        pytest.param([5, 15, 10, 0], BOX, 1, False, id="half-at-default"),
        pytest.param([5, 15, 10, 0], BOX, 0.5, True, id="half-at-half-inclusive"),
        pytest.param([12, 20, 8, 2], BOX, 0, True, id="disjoint-at-zero"),
        pytest.param([1, 2, 2], BOX, 0, False, id="three-entries"),
        pytest.param([1, 2, 2, 1, 0], BOX, 0, False, id="five-entries"),
        pytest.param([1, 2, 2, 1], [], 0, False, id="empty-box"),
    ],
)
def test_is_object_inside_box(obj: list[float], box: list[float], threshold: float, inside: bool) -> None:
    assert is_object_inside_box(obj, box, threshold) is inside
    assert COORDINATES_LENGTH == 4


def text(name: str, page: int | None, coordinates: list[float] | None, **metadata: Any) -> Element:
    extra = dict(metadata)
    if page is not None:
        extra["page_number"] = page
    if coordinates is not None:
        extra["coordinates"] = coordinates
    structure = extra.pop("structure", UNCATEGORIZED_TEXT)
    return Element(text=name, structure=structure, metadata={"source": "s.pdf", "source_type": "pdf", "loaded_datetime": "t", **extra})


def table(name: str, page: int | None, coordinates: list[float] | None) -> Element:
    return text(name, page, coordinates, structure=TABLE)


def names(elements: list[Element]) -> list[str]:
    return [element.text for element in elements]


def test_tables_replace_the_text_they_cover_and_take_its_fonts_and_links() -> None:
    t1 = text("abc", 1, [12, 20, 20, 12], font_size=10, font_family="A", font_color="#000000", links=["u1"])
    image = text("[img]", 1, [300, 400, 400, 300], structure=IMAGE)
    t2 = text("defgh", 1, [12, 20, 40, 30], font_size=12, font_family="A", links=["u2", "u3"])
    t3 = text("outside", 1, [500, 550, 550, 500], font_size=8)
    a = table("A", 1, [10, 100, 100, 10])
    tables = [a]
    merged = merge_loaded_elements_by_coordinates(tables, [t1, image, t2, t3])
    assert names(merged) == ["A", "[img]", "outside"]
    assert merged[0] is a and tables[0] is a
    assert a.metadata.model_dump() == {
        "source": "s.pdf", "source_type": "pdf", "loaded_datetime": "t", "page_number": 1,
        "coordinates": [10, 100, 100, 10], "font_size": 12, "font_family": "A", "font_color": "#000000",
        "links": ["u1", "u2", "u3"],
    }


def test_other_structures_inside_a_table_always_stay() -> None:
    caption = text("figure", 1, [20, 30, 30, 20], structure=IMAGE)
    covered = text("cell", 1, [40, 50, 50, 40], font_size=9)
    a = table("A", 1, [10, 100, 100, 10])
    merged = merge_loaded_elements_by_coordinates([a], [caption, covered])
    assert names(merged) == ["figure", "A"]
    assert "font_size" in a.metadata.model_extra and a.metadata.font_size == 9


@pytest.mark.parametrize(
    ("new", "existing", "expected"),
    [
        pytest.param([], [text("x", 1, [0, 1, 1, 0]), text("y", 2, [0, 1, 1, 0])], ["x", "y"], id="no-new-elements"),
        pytest.param([table("A", 1, [0, 9, 9, 0])], [], [], id="no-existing-elements"),
        pytest.param([table("A", 1, [0, 99, 99, 0])], [text("[i]", 1, [1, 2, 2, 1], structure=IMAGE)], ["[i]"], id="covers-no-text"),
        pytest.param([table("A", 1, [0, 99, 99, 0])], [text("p2", 2, [1, 2, 2, 1])], ["p2"], id="other-page"),
        pytest.param([table("A", None, [0, 99, 99, 0])], [text("x", None, [1, 2, 2, 1]), text("y", 1, [1, 2, 2, 1])], ["A", "y"], id="no-page-numbers-match"),
        pytest.param([table("A", 1, None)], [text("x", 1, [1, 2, 2, 1])], ["x"], id="table-without-coordinates"),
        pytest.param([table("A", 1, [0, 99, 99, 0])], [text("x", 1, None), text("y", 1, [1, 2, 2])], ["x", "y"], id="text-without-coordinates"),
    ],
)
def test_merge_placement(new: list[Element], existing: list[Element], expected: list[str]) -> None:
    assert names(merge_loaded_elements_by_coordinates(new, existing)) == expected


def test_overlapping_tables_first_one_wins_and_fonts_count_for_both() -> None:
    t1 = text("aaaa", 1, [10, 20, 20, 10], font_size=10)
    t2 = text("bb", 1, [60, 70, 70, 60], font_size=14)
    a, b = table("A", 1, [0, 50, 50, 0]), table("B", 1, [0, 100, 100, 0])
    assert names(merge_loaded_elements_by_coordinates([a, b], [t1])) == ["A"]
    a, b = table("A", 1, [0, 50, 50, 0]), table("B", 1, [0, 100, 100, 0])
    assert names(merge_loaded_elements_by_coordinates([a, b], [t1, t2])) == ["A", "B"]
    assert (a.metadata.font_size, b.metadata.font_size) == (10, 10)


@pytest.mark.parametrize(
    ("duplicates", "expected"),
    [
        pytest.param([("abc", {"font_size": 10}), ("abcde", {"font_size": 12})], {"font_size": 12}, id="longest-text-wins"),
        pytest.param([("abcd", {"font_size": 10}), ("wxyz", {"font_size": 12})], {"font_size": 10}, id="tie-first-wins"),
        pytest.param([("abc", {"font_size": 10}), ("", {"font_color": "#ff0000"})], {"font_size": 10, "font_color": "#ff0000"}, id="empty-text-still-counts"),
        pytest.param([("abc", {"font_size": None, "links": []})], {"font_size": 99}, id="null-keeps-own-value"),
    ],
)
def test_font_tally(duplicates: list[tuple[str, dict[str, Any]]], expected: dict[str, Any]) -> None:
    existing = [text(name, 1, [10 + i, 11 + i, 11, 10], **meta) for i, (name, meta) in enumerate(duplicates)]
    a = table("A", 1, [0, 99, 99, 0])
    a.metadata.font_size = 99
    a.metadata.links = ["own"]
    merge_loaded_elements_by_coordinates([a], existing)
    extras = a.metadata.model_extra
    assert {key: extras[key] for key in expected} == {"font_size": 99, **expected}
    assert extras["links"] == ["own"]


def test_threshold_and_duplicate_merger_come_from_keyword_arguments() -> None:
    half_in = text("half", 1, [50, 150, 20, 10])
    calls: list[tuple[str, list[str]]] = []

    def merger(new: Element, duplicates: list[Element]) -> Element:
        calls.append((new.text, names(duplicates)))
        return table("combined", 1, [0, 100, 100, 0])

    loaded = [table("A", 1, [0, 100, 100, 0])]
    assert names(merge_loaded_elements_by_coordinates(loaded, [half_in], ignored=True)) == ["half"]
    merged = merge_loaded_elements_by_coordinates(
        loaded, [half_in], is_object_inside_box_threshold=0.5, merge_element_with_duplicates=merger
    )
    assert calls == [("A", ["half"])]
    assert names(merged) == ["combined"] and names(loaded) == ["combined"]


def test_null_coordinates_fail_only_where_they_are_compared() -> None:
    far = text("far", 2, None)
    far.metadata.coordinates = None
    assert names(merge_loaded_elements_by_coordinates([table("A", 1, [0, 9, 9, 0])], [far])) == ["far"]
    with pytest.raises(TypeError):
        merge_loaded_elements_by_coordinates([table("A", 2, [0, 9, 9, 0])], [far])


def test_grouping_by_page_keeps_input_order() -> None:
    elements = [text("a", 1, None), text("b", None, None), text("c", 1, None), text("d", 2, None)]
    assert {page: names(group) for page, group in _grouped_elements_by_page(elements).items()} == {
        1: ["a", "c"], None: ["b"], 2: ["d"],
    }


def reference_merge(new: list[Element], existing: list[Element], threshold: float) -> list[int | str]:
    """The merge's placement written as plainly as possible, as positions and texts."""

    def page(element: Element) -> Any:
        return element.metadata.model_extra.get("page_number")

    def box(element: Element) -> list[float]:
        return element.metadata.model_extra.get("coordinates", [])

    def covers(container: Element, element: Element) -> bool:
        inside = len(box(element)) == 4 and len(box(container)) == 4
        return page(container) == page(element) and inside and reference_ratio(box(element), box(container)) >= threshold

    placed: set[int] = set()
    result: list[int | str] = []
    for element in existing:
        holder = next((i for i, container in enumerate(new) if covers(container, element)), None)
        if holder is None or element.structure != UNCATEGORIZED_TEXT:
            result.append(element.text)
        elif holder not in placed:
            placed.add(holder)
            result.append(holder)
    return result


@pytest.mark.parametrize("seed", range(5))
def test_merge_agrees_with_the_plain_algorithm(seed: int) -> None:
    generator = random.Random(seed)

    def random_box() -> list[float] | None:
        if generator.random() < 0.05:
            return None
        left, top = generator.randint(0, 80), generator.uniform(0, 80)
        return [left, left + generator.randint(0, 40), top + generator.uniform(0, 40), top]

    existing = [
        text(f"e{i}", generator.choice([1, 2, 3, None]), random_box(),
             structure=generator.choice([UNCATEGORIZED_TEXT] * 4 + [IMAGE]))
        for i in range(200)
    ]
    new = [table(f"n{i}", generator.choice([1, 2, 3, None]), random_box()) for i in range(12)]
    threshold = generator.choice([1, 0.5, 0])
    expected = reference_merge(new, existing, threshold)
    merged = merge_loaded_elements_by_coordinates(list(new), existing, is_object_inside_box_threshold=threshold)
    assert [new.index(element) if element.structure == TABLE else element.text for element in merged] == expected
