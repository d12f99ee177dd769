"""Regions of the vision OCR layout answer that a scan splits apart: a margin label read before the title
with its list elsewhere, and an item's number apart from the item beside it."""

from __future__ import annotations

from typing import Any

import pymupdf
import pytest
from cloud_doubles import OCR_CREDENTIALS, UnusedRawLoader
from vision_ocr_standin import LAYOUT_PATH

from kavo_ferrant.loader.pdf import MORVAVisionOCRLayoutLoader, MORVAVisionOCRRawLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key


def _region(text: str, left: int, top: int, right: int = 900, page: int = 0) -> dict[str, Any]:
    return {
        "class_name": "content",
        "value": text,
        "page_index": page,
        "polygon": [[left, top], [right, top], [right, top + 30], [left, top + 30]],
        "confidence": 0.98,
        "confidence_text": 0.98,
        "words": [{"value": word, "confidence": 0.98} for word in text.split()],
    }


def _stacked(texts: list[str]) -> list[dict[str, Any]]:
    return [_region(text, 100, 40 * index) for index, text in enumerate(texts)]


def _load(regions: list[dict[str, Any]]) -> list[dict[str, Any]]:
    answer = {"status": "SUCCESS", "read": {"elements": regions}}
    return MORVAVisionOCRLayoutLoader(UnusedRawLoader()).load("scan.pdf", raw_output=answer)


HEADER = ["UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 5 TAHUN 1993", "TENTANG", "{subject}",
          "DENGAN RAHMAT TUHAN YANG MAHA ESA", "PRESIDEN REPUBLIK INDONESIA,"]  # fmt: skip
BASES = ": Pasal 5 ayat (1) dan Pasal 20 ayat (1) Undang-Undang Dasar 1945 dan Undang-Undang Nomor 7 Tahun 1983;"


@pytest.mark.parametrize(
    "labels",
    [pytest.param(["Mengingat"], id="label-alone"), pytest.param(["Menimbang", "Mengingat"], id="both-labels")],
)
def test_a_margin_label_read_before_the_title_keeps_its_list(labels: list[str]) -> None:
    texts = [*labels, *(line.format(subject="PAJAK") for line in HEADER), ": a. bahwa perlu diatur pajak;", BASES,
             "MEMUTUSKAN:", "Pasal 1", "Isi."]  # fmt: skip
    parsed = VIVarizareruVeveza().parse(_load(_stacked(texts)))
    assert parsed[0]["metadata"][Key.LEGAL_BASES] == ["UUD 1945", "UU 7/1983"]


def _amending_regions(number_left: int, item_left: int, item_top: int) -> list[dict[str, Any]]:
    texts = [*(line.format(subject="PERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 TAHUN 1990 TENTANG PAJAK") for line in HEADER),
             "MEMUTUSKAN:", "Pasal I", "Undang-undang Nomor 1 Tahun 1990 diubah sebagai berikut:"]  # fmt: skip
    regions = _stacked(texts)
    top = 40 * len(texts)
    regions += [_region("1.", number_left, top, number_left + 30), _region(
        "Ketentuan Pasal 3 diubah sehingga berbunyi sebagai berikut:", item_left, item_top + top)]
    regions += [_region(text, 100, top + 40 * (1 + index)) for index, text in
                enumerate(["Pasal 3", "Pajak dipungut setiap tahun.", "Pasal II", "Undang-undang ini mulai berlaku."])]
    return regions  # fmt: skip


def test_an_item_number_in_a_region_apart_joins_the_item_beside_it() -> None:
    loaded = _load(_amending_regions(number_left=100, item_left=140, item_top=2))
    item = next(element for element in loaded if "Ketentuan Pasal 3" in element["text"])
    assert item["text"] == "1. Ketentuan Pasal 3 diubah sehingga berbunyi sebagai berikut:"
    assert item["metadata"]["coordinates"][:1] == [100]
    directive = next(e for e in VIVarizareruVeveza().parse(loaded) if "Ketentuan Pasal 3" in e["text"])
    assert directive["metadata"][Key.AMENDMENT_ITEM_NUMBER] == 1


@pytest.mark.parametrize(
    ("number_left", "item_left", "item_top"),
    [pytest.param(100, 100, 40, id="item-on-the-next-line"), pytest.param(500, 140, 2, id="item-left-of-the-number")],
)
def test_a_number_not_beside_the_next_region_stays_apart(number_left: int, item_left: int, item_top: int) -> None:
    texts = [element["text"] for element in _load(_amending_regions(number_left, item_left, item_top))]
    assert "1." in texts


def test_the_local_ocr_reads_a_scanned_margin_label_and_its_list(vision_ocr: Any, tmp_path: Any) -> None:
    path = str(tmp_path / "scan.pdf")
    with pymupdf.open() as document:
        page = document.new_page()
        page.insert_textbox(pymupdf.Rect(40, 40, 140, 60), "Mengingat", fontsize=11, fontname="tiro")
        blocks = [*(line.format(subject="PAJAK") for line in HEADER), "Menimbang: bahwa perlu diatur pajak;", BASES,
                  "MEMUTUSKAN:", "Pasal 1", "Pajak dipungut oleh negara."]  # fmt: skip
        for row, text in enumerate(blocks):
            page.insert_textbox(pymupdf.Rect(160, 120 + row * 50, 560, 160 + row * 50), text, fontsize=11, fontname="tiro")
        document.save(path)
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(LAYOUT_PATH))
    parsed = VIVarizareruVeveza().parse(MORVAVisionOCRLayoutLoader(raw).load(path))
    assert parsed[0]["metadata"][Key.LEGAL_BASES] == ["UUD 1945", "UU 7/1983"]
