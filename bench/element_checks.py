"""The steps' entry check (check_element_dicts, as the chunkers and parsers that make element
records run it) on loader-shaped element dicts whose texts are not ASCII, so that the scan for
lone surrogates runs over every text, against Element.from_list_dict of the same dicts (the
conversion those steps make next; the floor), measured in the same run.

Targets: the check within 0.75 times the conversion on 10,000 elements, and under 15 times as long
on ten times as many elements, and on one element whose text is ten times as long.
"""

from __future__ import annotations

import sys
from collections.abc import Callable

from _figures import best_of, growth, report

from kavo_ferrant.model.element import Element
from kavo_ferrant.utils.element_checks import check_element_dicts

ELEMENTS = 20_000
TEXT = 3_000_000
SHARE_TARGET = 0.75


def element_dicts(count: int, text: str = "Pasal 1 ayat (2) — pelaksanaan ketentuan berlaku") -> list[dict]:
    return [
        {
            "text": f"{text} {number}",
            "structure": "uncategorized",
            "metadata": {
                "source": "peraturan.pdf",
                "source_type": "pdf",
                "loaded_datetime": "2026-01-01 00:00:00",
                "page_number": number // 40 + 1,
                "coordinates": [10.0, 20.0, 300.0, 40.0],
                "font_family": "Times",
                "font_size": 11,
            },
        }
        for number in range(count)
    ]


def checking(count: int) -> Callable[[], object]:
    elements = element_dicts(count)
    return lambda: check_element_dicts(elements, "bench")


def checking_one_text(length: int) -> Callable[[], object]:
    elements = element_dicts(1, "ketentuan — " * (length // 12))
    return lambda: check_element_dicts(elements, "bench")


def main() -> None:
    elements = element_dicts(ELEMENTS)
    check = best_of(lambda: check_element_dicts(elements, "bench"), 7)
    convert = best_of(lambda: Element.from_list_dict(elements), 7)
    share = check / convert
    met = report("element_checks", f"entry check / Element.from_list_dict, {ELEMENTS:,} elements", share, "<=", SHARE_TARGET)
    print(f"== entry check {check * 1e3:.1f} ms, conversion {convert * 1e3:.1f} ms: x{share:.2f} (target <= {SHARE_TARGET})")
    met &= growth("element_checks", f"entry check, {ELEMENTS:,} elements", checking, ELEMENTS)
    met &= growth("element_checks", f"entry check, one text of {TEXT:,} characters", checking_one_text, TEXT)
    if not met:
        sys.exit("missed a target")


if __name__ == "__main__":
    main()
