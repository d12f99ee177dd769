"""An amendment item that keeps an article and changes only its elucidation ("49. Pasal 41 tetap dengan
perubahan penjelasan Pasal 41 sehingga ...") is a directive of the law: an item with its own chunk. An item
that only keeps an article ("49. Pasal 41 tetap.") changes nothing and stays out of the chunks."""

from __future__ import annotations

from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
_HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 17 TAHUN 2006", "TENTANG",
    "PERUBAHAN ATAS UNDANG-UNDANG NOMOR 10 TAHUN 1995 TENTANG KEPABEANAN", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 10 TAHUN 1995 TENTANG KEPABEANAN.",
    "Pasal I", "Beberapa ketentuan dalam Undang-Undang Nomor 10 Tahun 1995 tentang Kepabeanan diubah sebagai berikut:",
    "48. Ketentuan Pasal 40 diubah sehingga berbunyi sebagai berikut:", '"Pasal 40', 'Pengangkutan diawasi."',
]  # fmt: skip
_TAIL = [
    "50. Ketentuan Pasal 43 dihapus.", "Pasal II", "Undang-Undang ini mulai berlaku pada tanggal diundangkan.",
    "Disahkan di Jakarta", "pada tanggal 15 November 2006",
]  # fmt: skip
_CHANGE = ("49. Pasal 41 tetap dengan perubahan penjelasan Pasal 41 sehingga penjelasan Pasal 41 menjadi sebagaimana "
           "ditetapkan dalam penjelasan pasal demi pasal angka 49 Undang-Undang ini.")  # fmt: skip


def _items(items: list[str]) -> dict[Any, str]:
    parsed = VIVarizareruVeveza().parse([{"text": t, "metadata": dict(METADATA)} for t in _HEAD + items + _TAIL])
    return {
        chunk["metadata"]["amendment_item_number"]: " ".join(chunk["text"].split())
        for chunk in IDRegulationChunker().chunk(parsed)
        if chunk["metadata"]["section_type"] == "body" and chunk["metadata"]["article"] == "I"
    }


@pytest.mark.parametrize(
    "items",
    [
        pytest.param([_CHANGE], id="one-element"),
        pytest.param(_CHANGE.replace(" sehingga ", "\nsehingga ").splitlines(), id="wrapped-before-its-clause"),
        pytest.param([_CHANGE.replace("perubahan penjelasan", "perubahan\npenjelasan")], id="split-by-a-line-break"),
    ],
)
def test_an_item_changing_only_an_elucidation_has_its_chunk(items: list[str]) -> None:
    chunks = _items(items)
    assert sorted(number for number in chunks if number) == [48, 49, 50]
    assert chunks[49] == " ".join(_CHANGE.split())
    assert chunks[50] == "50. Ketentuan Pasal 43 dihapus."


def test_an_item_that_only_keeps_its_article_stays_out_of_the_chunks() -> None:
    chunks = _items(["49. Pasal 41 tetap."])
    assert sorted(number for number in chunks if number) == [48, 50]
    assert not any("Pasal 41 tetap" in text for text in chunks.values())
