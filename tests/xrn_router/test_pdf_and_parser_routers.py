from __future__ import annotations

import json
import logging
from pathlib import Path

import fitz
import pytest
from conftest import element

from kavo_ferrant.xrn_router import ParserRouter, PDFTextLayerLoaderRouter


def _pdf(path: Path, pages: list[str]) -> str:
    document = fitz.open()
    for text in pages:
        page = document.new_page()
        if text:
            page.insert_text((72, 72), text)
    document.save(str(path))
    return str(path)


# Pages of a few words each.
A = "Pasal 1 berlaku sejak diundangkan"
B = "Pasal 2 cukup jelas"


@pytest.mark.parametrize(
    ("pages", "threshold", "expected"),
    [
        ([A, B, "", ""], 0.5, "pymupdf_pdfplumber"),
        ([A, "", "", ""], 0.5, "morva_vision_ocr_layout"),
        ([A, B, ""], 0.5, "pymupdf_pdfplumber"),
        (["", ""], 0.0, "pymupdf_pdfplumber"),
        ([A, B, ""], 1.0, "morva_vision_ocr_layout"),
        ([A, B], 1.0, "pymupdf_pdfplumber"),
        (["   \t", " "], 0.5, "morva_vision_ocr_layout"),
    ],
)
def test_text_page_ratio_decides(tmp_path: Path, pages: list[str], threshold: float, expected: str) -> None:
    router = PDFTextLayerLoaderRouter(threshold)
    assert router.route(_pdf(tmp_path / "doc.pdf", pages)) == {"loader_type": expected}


# A font without a usable character map: control characters and symbols with a handful of letters and digits.
GARBLED = "\x01\x02\x03\x08\x1c!%+ ab\x1d:4\x07\x0e$" * 40
READABLE = "Pasal 1 Dalam Peraturan Pemerintah ini: 1. Pengangkutan (zat) adalah pemindahan; 2. Rp 1.000.000,-"


@pytest.mark.parametrize(
    ("pages", "expected"),
    [
        pytest.param([GARBLED, GARBLED, READABLE], "morva_vision_ocr_layout", id="mostly-garbled"),
        pytest.param([GARBLED, READABLE, READABLE], "pymupdf_pdfplumber", id="mostly-readable"),
        pytest.param(["1.250.000  2.500.000  | 3,75 % | 12/2009"], "pymupdf_pdfplumber", id="figures-are-text"),
        pytest.param(["!@#$%^&*()<>?/\\|" * 20 + "ab"], "morva_vision_ocr_layout", id="symbols-only"),
    ],
)
def test_a_page_of_control_characters_or_symbols_carries_no_text(
    tmp_path: Path, pages: list[str], expected: str
) -> None:
    assert PDFTextLayerLoaderRouter().route(_pdf(tmp_path / "doc.pdf", pages)) == {"loader_type": expected}


def test_readable_share_is_a_setting(tmp_path: Path) -> None:
    pdf = _pdf(tmp_path / "doc.pdf", ["ab!! cd!! ef!!"])
    assert PDFTextLayerLoaderRouter(min_readable_char_ratio=0.5).route(pdf) == {"loader_type": "pymupdf_pdfplumber"}
    assert PDFTextLayerLoaderRouter(min_readable_char_ratio=0.6).route(pdf) == {"loader_type": "morva_vision_ocr_layout"}
    with pytest.raises(ValueError, match="min_readable_char_ratio must be between 0.0 and 1.0, got 2"):
        PDFTextLayerLoaderRouter(min_readable_char_ratio=2)


def test_upper_case_pdf_is_inspected(tmp_path: Path) -> None:
    assert PDFTextLayerLoaderRouter().route(_pdf(tmp_path / "SCAN.PDF", [""])) == {
        "loader_type": "morva_vision_ocr_layout"
    }


def test_coverage_is_logged_with_three_decimals(tmp_path: Path, caplog) -> None:
    with caplog.at_level(logging.DEBUG, logger="PDFTextLayerLoaderRouter"):
        PDFTextLayerLoaderRouter().route(_pdf(tmp_path / "doc.pdf", [A, B, ""]))
    assert caplog.records[-1].getMessage() == "PDF text coverage 0.667 routed to pymupdf_pdfplumber"


@pytest.mark.parametrize("content", [b"%PDF-1.4 damaged", b""], ids=["damaged", "empty"])
def test_uninspectable_pdf_goes_to_ocr_with_a_warning(tmp_path: Path, content: bytes, caplog) -> None:
    path = tmp_path / "doc.pdf"
    path.write_bytes(content)
    with caplog.at_level(logging.WARNING, logger="PDFTextLayerLoaderRouter"):
        assert PDFTextLayerLoaderRouter().route(str(path)) == {"loader_type": "morva_vision_ocr_layout"}
    (record,) = caplog.records
    assert record.getMessage().startswith("Could not inspect PDF text coverage; using OCR: ") and record.exc_info


def test_other_answers_pass_through_untouched(tmp_path: Path) -> None:
    router = PDFTextLayerLoaderRouter()
    docx = tmp_path / "a.docx"
    docx.write_bytes(b"PK")
    assert router.route(str(docx)) == {"loader_type": "docx_loader"}
    assert router.route(str(tmp_path / "missing.pdf")) == {"loader_type": "uncategorized"}
    pdf = _pdf(tmp_path / "a.pdf", ["a"])
    assert router.route(pdf, loader_type_overrides={"pdf_loader": "txt_loader"}) == {"loader_type": "txt_loader"}
    assert router.route(str(docx), loader_type_overrides={"docx_loader": "pdf_loader"}) == {
        "loader_type": "morva_vision_ocr_layout"
    }


@pytest.mark.parametrize("threshold", [1.5, -0.1, float("nan")])
def test_threshold_out_of_range_is_refused(threshold: float) -> None:
    with pytest.raises(ValueError, match="min_text_page_ratio must be between 0.0 and 1.0"):
        PDFTextLayerLoaderRouter(threshold)


# --- the parser router ---------------------------------------------------------------------------


def _typed(*source_types: str) -> list[dict]:
    items = [element("x") for _ in source_types]
    for item, source_type in zip(items, source_types):
        item["metadata"]["source_type"] = source_type
    return items


@pytest.mark.parametrize(
    ("source", "expected", "warning"),
    [
        (_typed("pdf", "docx"), "pdf_parser", None),
        (_typed("video"), "video_parser", None),
        (_typed("google_docs"), "google_docs_parser", None),
        (_typed("PDF"), "uncategorized", None),
        (_typed("wayline"), "uncategorized", None),
        (_typed("pdf") + [element("x"), {"text": "x"}], "uncategorized", "Invalid loaded elements structure: "),
        ([], "uncategorized", "Loaded elements is empty."),
        (None, "uncategorized", "Invalid loaded elements structure: "),
        ('[{"text": "x"}]', "uncategorized", "Failed to load json from '"),
    ],
)
def test_parser_router(source: object, expected: str, warning: str | None, caplog) -> None:
    with caplog.at_level(logging.WARNING, logger="ParserRouter"):
        assert ParserRouter().route(source, "extra") == {"parser_type": expected}
    messages = [r.getMessage() for r in caplog.records]
    assert (messages[0].startswith(warning) if warning else messages == []), messages


@pytest.mark.parametrize(
    ("content", "expected"),
    [
        (json.dumps(_typed("csv")), "csv_parser"),
        ("[]", "uncategorized"),
        ("{}", "uncategorized"),
        (json.dumps(element("x")), "uncategorized"),
        ("not json", "uncategorized"),
    ],
)
def test_parser_router_reads_element_files(tmp_path: Path, content: str, expected: str) -> None:
    path = tmp_path / "elements.json"
    path.write_text(content, encoding="utf-8")
    assert ParserRouter().route(str(path)) == {"parser_type": expected}


@pytest.mark.parametrize(
    ("pages", "expected"),
    [
        pytest.param(["SALINAN"] * 3, "morva_vision_ocr_layout", id="a-stamp-on-every-page"),
        pytest.param(["SALINAN\n- 2 -"] * 3, "morva_vision_ocr_layout", id="stamp-and-page-number"),
        pytest.param(["bcdfghjklmnpqrstvwxz" * 3 + " " + "qwrtpsdfghjklzxcvbnm" * 3] * 2, "morva_vision_ocr_layout",
                     id="letter-noise"),  # fmt: skip
        pytest.param(["SALINAN\n" + READABLE] * 2, "pymupdf_pdfplumber", id="stamp-on-a-text-page"),
        # Words with long consonant runs and abbreviations are words; a page mostly of noise is noise.
        pytest.param(["Rechtschreibung Angstschweiß Geschichtsschreibung"], "pymupdf_pdfplumber",
                     id="long-consonant-runs"),  # fmt: skip
        pytest.param(["Die Rechtschreibung der DPR, Rp 5 und BPJS"], "pymupdf_pdfplumber", id="abbreviations"),
        pytest.param(["Rechtschreibung\nAngstschweiß\nGeschichtsschreibung"], "pymupdf_pdfplumber",
                     id="one-word-a-line"),  # fmt: skip
        pytest.param(["dan yang untuk " + "qwrtpsdfghjkl " * 4], "morva_vision_ocr_layout", id="words-among-noise"),
        pytest.param(["P E N J E L A S A N\nATAS\nUNDANG-UNDANG NOMOR 5"], "pymupdf_pdfplumber",
                     id="letter-spaced-heading"),  # fmt: skip
    ],
)
def test_a_page_is_text_past_a_few_printed_words(tmp_path: Path, pages: list[str], expected: str) -> None:
    assert PDFTextLayerLoaderRouter().route(_pdf(tmp_path / "doc.pdf", pages)) == {"loader_type": expected}


def test_the_word_minimum_is_a_setting(tmp_path: Path) -> None:
    pdf = _pdf(tmp_path / "doc.pdf", ["SALINAN"])
    assert PDFTextLayerLoaderRouter(min_words_per_page=1).route(pdf) == {"loader_type": "pymupdf_pdfplumber"}
    assert PDFTextLayerLoaderRouter(min_words_per_page=0).route(_pdf(tmp_path / "one.pdf", ["a"])) == {
        "loader_type": "pymupdf_pdfplumber"
    }
    with pytest.raises(ValueError, match="min_words_per_page must be a whole number of at least 0, got -1"):
        PDFTextLayerLoaderRouter(min_words_per_page=-1)


# Page texts as PyMuPDF reads them from good text layers: vowel signs, other marks and joiners follow their
# letters, and make up half of the characters or more.
@pytest.mark.parametrize(
    ("text", "ratio"),
    [
        pytest.param("မြန်မာ့ ပြည်သူ့ လွှတ်တော် ဥပဒေ", 0.5, id="burmese"),
        pytest.param("ශ්‍රී ලංකා ප්‍රජාතාන්ත්‍රික", 0.5, id="sinhala-with-joiners"),
        pytest.param("नियमों और कानूनों के अनुसार", 0.9, id="hindi"),
        pytest.param("ప్రభుత్వం ద్వారా నిర్ణయించిన", 0.9, id="telugu"),
    ],
)  # fmt: skip
def test_letters_with_their_marks_are_readable(text: str, ratio: float) -> None:
    assert PDFTextLayerLoaderRouter(min_readable_char_ratio=ratio)._is_readable(text)
