"""Element.from_list_dict plus Element.to_list_dict on 10,000 loader-shaped dicts, against a flat
pydantic v2 model with `metadata: dict[str, Any]` making the same round trip (the floor).

The floor is the faster of the flat model's two natural ways, one call per element or one
TypeAdapter call per list. Each figure is the best of several runs, with the cyclic collector
off as the library's own bulk conversions have it; the share a full collection would take is
printed beside. Target: the round trip within 1.5 times the floor.
"""

from __future__ import annotations

import gc
import sys
import time
from collections.abc import Callable
from typing import Any

from pydantic import BaseModel, StrictStr, TypeAdapter

from _figures import report

from kavo_ferrant.model.element import Element

ELEMENTS = 10_000
ROUNDS = 9
TARGET = 1.5


class FlatElement(BaseModel):
    text: StrictStr
    structure: StrictStr = "uncategorized"
    metadata: dict[str, Any]


def loader_dict(index: int) -> dict[str, Any]:
    """The keys PyMuPDFLoader writes for a text block."""
    return {
        "text": f"Pasal {index} Ketentuan mengenai tata cara pembayaran diatur dalam peraturan ini.",
        "structure": "uncategorized",
        "metadata": {
            "source": "pp-1-2021.pdf",
            "source_type": "pdf",
            "loaded_datetime": "2024-01-01 00:00:00",
            "font_size": 12,
            "font_family": "Bookman Old Style",
            "font_color": "#000000",
            "coordinates": [72, 520, 140 + index % 700, 128 + index % 700],
            "links": [],
            "layout_width": 595,
            "layout_height": 935,
            "page_number": index // 35 + 1,
            "sorted_element_format": [[12, "Bookman Old Style", "#000000"]],
        },
    }


def best_of(operation: Callable[[], object], collector: bool = False) -> float:
    timings = []
    for _ in range(ROUNDS):
        gc.collect()
        if not collector:
            gc.disable()
        start = time.perf_counter()
        operation()
        timings.append(time.perf_counter() - start)
        gc.enable()
    return min(timings)


def main() -> int:
    dicts = [loader_dict(index) for index in range(ELEMENTS)]
    flat_list = TypeAdapter(list[FlatElement])

    def flat_per_element() -> object:
        return [flat.model_dump() for flat in [FlatElement.model_validate(item) for item in dicts]]

    def flat_per_list() -> object:
        return flat_list.dump_python(flat_list.validate_python(dicts))

    def records() -> object:
        return Element.to_list_dict(Element.from_list_dict(dicts))

    if records() != dicts:
        sys.exit("the round trip changed the dicts: the conversion is wrong")
    for warm_up in (flat_per_element, flat_per_list, records):
        warm_up()
    floors = {"one call per element": best_of(flat_per_element), "one call per list": best_of(flat_per_list)}
    floor = min(floors.values())
    elapsed = best_of(records)
    with_collector = best_of(records, collector=True)
    from_list = best_of(lambda: Element.from_list_dict(dicts))
    elements = Element.from_list_dict(dicts)
    to_list = best_of(lambda: Element.to_list_dict(elements))

    per_element = 1e6 / ELEMENTS
    for name, value in floors.items():
        print(f"flat model, {name}: {value * per_element:.2f} us per element")
    print(f"Element round trip: {elapsed * per_element:.2f} us per element "
          f"(from_list_dict {from_list * per_element:.2f}, to_list_dict {to_list * per_element:.2f}); "
          f"with the collector running: {with_collector * per_element:.2f}")
    ratio = elapsed / floor
    print(f"ratio {ratio:.2f}   target <= {TARGET}")
    return 0 if report("records", "Element round trip / flat model", ratio, "<=", TARGET) else 1


if __name__ == "__main__":
    sys.exit(main())
