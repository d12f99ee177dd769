"""An amending article's last item quotes the new text, and a scan reads the closing mark and full stop as
'",': the Roman heading after it opens the next article, as after '".'."""

from __future__ import annotations

import pytest

from .test_roman_numbered_articles import AMENDING_HEAD, TAIL, chunk_law

ITEM = [
    "2. Ketentuan Pasal 35 diubah sehingga berbunyi sebagai berikut:",
    '"Aturan selanjutnya ditetapkan dengan Peraturan Pemerintah",',
]
LAST = "Undang-undang ini mulai berlaku pada tanggal diundangkan."
LAYOUTS = {
    "own-lines": lambda heading: [*ITEM, heading, LAST],
    "split-by-line-breaks": lambda heading: ["\n".join([*ITEM, heading, LAST])],
    "one-block": lambda heading: [" ".join([*ITEM, heading, LAST])],
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("heading", ["Pasal II", "PASAL II", "Pasal LI", "Pasal Il."])
def test_a_roman_heading_after_a_quotation_closed_by_a_comma_opens_its_article(heading: str, layout: str) -> None:
    _, chunks = chunk_law(AMENDING_HEAD + LAYOUTS[layout](heading) + TAIL)
    outline = [(c["metadata"]["section_type"], c["metadata"]["article"], c["metadata"]["amendment_item_number"])
               for c in chunks]  # fmt: skip
    assert outline == [("front_matter", None, None), ("body", "I", None), ("body", "I", 1), ("body", "I", 2),
                       ("body", "II", None)]  # fmt: skip
    assert chunks[3]["text"].endswith('Peraturan Pemerintah",')
    assert chunks[4]["text"] == f"{heading}\n\n{LAST}"
