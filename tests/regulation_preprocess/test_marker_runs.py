from __future__ import annotations

import pytest

from kavo_ferrant.parser.id_regulation.models import LegislationType
from kavo_ferrant.parser.id_regulation.parser_utils import (
    PREFERRED_MARKER_KIND,
    _find_list_body_end,
    _find_preamble_block_end,
    find_longest_marker_run,
    read_ordinal_marker,
    read_point_marker,
)


def points(*markers: int | str) -> list[str]:
    """Point texts for numbers, body sentences for strings."""
    return [f"{m}. Butir" if isinstance(m, int) else m for m in markers]


@pytest.mark.parametrize(
    ("markers", "expected"),
    [
        pytest.param((1, 2, 3), 0, id="three"),
        pytest.param((1, 2), None, id="two"),
        pytest.param((1, "teks", 2, "teks", 3), 0, id="text-between"),
        pytest.param((1, 2, 2, 3), 0, id="repeat"),
        pytest.param(("x", 1, 1, 2, 3), 1, id="repeated-first"),
        pytest.param((1, 2, 4), 0, id="one-lost"),
        pytest.param((1, 3, 5), 0, id="every-other"),
        pytest.param((1, 2, 5), None, id="gap-too-large"),
        pytest.param((1, 2, 3, 1, 2, 3, 4), 3, id="longer-later"),
        pytest.param((1, 2, 3, 1, 2, 3), 0, id="tie-keeps-earlier"),
        pytest.param((1, 2, 1, 2, 3), 2, id="restart"),
        pytest.param((2, 3, 4), None, id="no-first-marker"),
        pytest.param((1, 0, 2, 3), None, id="zero-breaks"),
        pytest.param((), None, id="empty"),
    ],
)
def test_point_runs(markers: tuple, expected: int | None) -> None:
    texts = points(*markers)
    assert find_longest_marker_run(texts, read_point_marker) == expected
    # A reader the engine does not know is called back per text and gives the same run.
    assert find_longest_marker_run(texts, lambda text: read_point_marker(text)) == expected


@pytest.mark.parametrize(
    ("texts", "expected"),
    [
        pytest.param(["Kepada Yth.", *points(1, 2, 3), "Bersama ini disampaikan", *points(1, 2, 3)], 5,
                     id="after-addressees"),
        pytest.param(["Kepada Yth.", *points(1, 2, 3, 1, 2, 3)], None, id="addressee-block-swallows"),
        pytest.param(["Isi", "Tembusan:", *points(1, 2, 3)], None, id="distribution-list"),
        pytest.param(["Mengingat ketentuan sebagai berikut:", *points(1, 2, 3)], 1, id="sentence-is-no-opener"),
        pytest.param(["Demikian untuk dilaksanakan.", *points(1, 2, 3)], None, id="closing"),
    ],
)
def test_scan_window(texts: list[str], expected: int | None) -> None:
    assert find_longest_marker_run(texts, read_point_marker) == expected


def test_block_ends() -> None:
    texts = ["Yth.", *points(1, 2), "Isi", "Mengingat :", *points(1, 2, 3), "Isi", "Ditetapkan di Jakarta", "Tembusan"]
    assert _find_list_body_end(texts) == 9
    assert _find_preamble_block_end(texts[:9]) == 8
    assert _find_preamble_block_end(["Mengingat : 1. Undang-Undang", *points(2, 3), "Isi"]) == 3
    assert _find_preamble_block_end(["Kepada", "Isi", *points(1)]) == 0
    assert (_find_list_body_end([]), _find_preamble_block_end([])) == (0, 0)


@pytest.mark.parametrize(
    ("text", "expected"),
    [("3. Para Menteri", 3), ("3.", None), ("3.Para", None), ("a. Para", None), ("(3) Para", None),
     ("١٢. Butir", 12)],
)  # fmt: skip
def test_point_marker(text: str, expected: int | None) -> None:
    assert read_point_marker(text) == expected


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("KESATU", 1, id="bare"),
        pytest.param("Menetapkan : KESATU : Memberlakukan ketentuan", 1, id="fused-label"),
        pytest.param("PERTAMA", 1, id="first-word"),
        pytest.param("UNTUK KEDUA : Melaksanakan", 2, id="instruction"),
        pytest.param("KEDUA PULUH SATU", 21, id="three-words"),
        pytest.param("KESATU:Memberlakukan", 1, id="glued-colon-capitals"),
        pytest.param("Kesatu:Memberlakukan", None, id="glued-colon-mixed-case"),
        pytest.param("Kesatu dan kedua belah pihak", None, id="sentence"),
        pytest.param("", None, id="empty"),
    ],
)
def test_ordinal_marker(text: str, expected: int | None) -> None:
    assert read_ordinal_marker(text) == expected


def test_ordinal_runs_and_preferred_kinds() -> None:
    texts = ["MEMUTUSKAN:", "Menetapkan : KESATU : A", "KEDUA : B", "1. sub", "2. sub", "KETIGA : C", "KEEMPAT : D"]
    assert find_longest_marker_run(texts, read_ordinal_marker) == 1
    assert list(PREFERRED_MARKER_KIND.items()) == [
        (LegislationType.KEP, "ordinal"), (LegislationType.INPRES, "ordinal"), (LegislationType.INMEN, "ordinal"),
        (LegislationType.SE, "point"),
    ]  # fmt: skip
    assert LegislationType.PP not in PREFERRED_MARKER_KIND
