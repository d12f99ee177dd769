"""Element values that no engine type holds are refused naming the element, the field and the value."""

from __future__ import annotations

from typing import Any

import pytest

from kavo_ferrant.exceptions import InvalidElementsError
from kavo_ferrant.parser.document.pdf_parser import PDFParser
from kavo_ferrant.parser.id_regulation.parser_utils import mark_repeated_page_furniture
from kavo_ferrant.utils.id_regulation_constants import PAGE_FURNITURE_METADATA_KEY


def running_header(page: Any = 1, coordinates: tuple[Any, ...] = (10, 500, 780, 800), text: Any = "Header") -> dict:
    return {
        "text": text,
        "structure": "uncategorized_text",
        "metadata": {
            "source": "d.pdf",
            "source_type": "pdf",
            "loaded_datetime": "2024-01-01 00:00:00",
            "page_number": page,
            "coordinates": list(coordinates),
            "font_family": "Times",
            "font_size": 10,
        },
    }


def document_with(**hostile: Any) -> list[dict]:
    return [running_header(page=page) for page in range(1, 6)] + [running_header(**hostile)]


HOSTILE = [
    pytest.param({"page": 2**70}, OverflowError, "metadata page_number = 1180591620717411303424", id="page-2**70"),
    pytest.param({"page": -(2**63) - 1}, OverflowError, "metadata page_number = -9223372036854775809", id="page-below-int64"),
    pytest.param({"coordinates": (10, 500, 780, 2**1024)}, OverflowError, r"metadata coordinates\[3\] = 1797693134862315907", id="coordinate-2**1024"),
    pytest.param({"coordinates": (10, 500, 10**400, 800)}, OverflowError, r"metadata coordinates\[2\] = 10000000000000000000\.\.\. \(401 digits\)", id="coordinate-10**400"),
    pytest.param({"coordinates": (10, 500, "780", 800)}, None, "", id="text-coordinate-is-ignored"),
    pytest.param({"text": 5}, TypeError, "the text of element 5 must be a string, not int 5", id="text-int"),
    pytest.param({"text": b"Header"}, TypeError, "the text of element 5 must be a string, not bytes b'Header'", id="text-bytes"),
]


@pytest.mark.parametrize(("hostile", "error", "message"), HOSTILE)
def test_page_furniture_names_the_element_field_and_value(hostile: dict, error: type | None, message: str) -> None:
    elements = document_with(**hostile)
    if error is None:
        assert len(mark_repeated_page_furniture(elements)) == 6
        return
    with pytest.raises(error, match=message) as raised:
        mark_repeated_page_furniture(elements)
    assert "element 5" in str(raised.value)
    assert "bad_cast" not in str(raised.value) and "incompatible function arguments" not in str(raised.value)


def test_the_pdf_parser_reports_the_coordinate_that_no_float_holds() -> None:
    with pytest.raises(InvalidElementsError) as raised:
        PDFParser().parse(document_with(coordinates=(10, 500, 780, 2**1024)))
    assert isinstance(raised.value, OverflowError)
    assert str(raised.value).startswith(
        "PDFParser.parse: element 5 has metadata coordinates (bottom, top)[1] = 17976931348623159077... (309 digits)"
    )


def test_a_large_page_number_that_fits_is_read() -> None:
    flagged = mark_repeated_page_furniture(document_with(page=2**40))
    assert [element["metadata"].get(PAGE_FURNITURE_METADATA_KEY, False) for element in flagged] == [True] * 6
