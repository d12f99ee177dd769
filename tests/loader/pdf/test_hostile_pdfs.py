"""Hostile PDFs: pictures and pages whose declared size would take the host's memory."""

from __future__ import annotations

import base64
import io
import logging
import subprocess
import sys
import textwrap
import zlib
from pathlib import Path

import pymupdf
import pytest
from PIL import Image

from pdf_shapes import (
    write_cyclic_page_tree,
    write_deep_page_tree,
    write_pages_beside_a_missing_kid,
    write_pages_beyond_the_walk,
    write_pages_with_stated_count,
    write_space_bomb,
    write_wrong_offsets,
)

from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.pdf import (
    PDFMinerLoader,
    PDFMinerWordLoader,
    PDFPageLoader,
    PDFPlumberLoader,
    PyMuPDFLoader,
    PyMuPDFSpanLoader,
    TextInjectPDFPlumberLoader,
)


def write_bomb_pdf(path: Path, side: int, small_picture: bool = True) -> Path:
    """A page with a line of text, a `side` x `side` blank picture and optionally a 4 x 4 one."""
    document = pymupdf.open()
    page = document.new_page()
    page.insert_text((50, 50), "text beside the bomb")
    bomb_xref = page.insert_image(
        pymupdf.Rect(100, 100, 300, 300), pixmap=pymupdf.Pixmap(pymupdf.csRGB, pymupdf.IRect(0, 0, 4, 4), False)
    )
    if small_picture:
        page.insert_image(pymupdf.Rect(100, 400, 140, 440), pixmap=pymupdf.Pixmap(pymupdf.csGRAY, pymupdf.IRect(0, 0, 4, 4), False))
    compressor = zlib.compressobj(9)
    row = bytes(side * 3)
    data = b"".join(compressor.compress(row) for _ in range(side)) + compressor.flush()
    document.update_object(
        bomb_xref,
        f"<< /Type /XObject /Subtype /Image /Width {side} /Height {side} /ColorSpace /DeviceRGB "
        f"/BitsPerComponent 8 /Filter /FlateDecode /Length {len(data)} >>",
    )
    document.update_stream(bomb_xref, data, compress=False)
    document.save(path)
    return path


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
def test_a_picture_over_the_budget_is_skipped_before_decoding_and_the_rest_of_the_page_stays(
    tmp_path, caplog, loader_class
):
    path = write_bomb_pdf(tmp_path / "bomb.pdf", 500)
    with caplog.at_level(logging.WARNING):
        elements = loader_class(max_image_pixels=100_000).load(str(path))
    assert any("text beside the bomb" in element["text"] for element in elements)
    images = [element for element in elements if element["structure"] == "image"]
    assert len(images) == 1  # the 4 x 4 picture
    picture = Image.open(io.BytesIO(base64.b64decode(images[0]["metadata"]["media"][0]["media_content"])))
    assert picture.size[0] * picture.size[1] <= 100_000
    assert "DecompressionBombError" in caplog.text and "250000 pixels" in caplog.text


@pytest.mark.parametrize("loader_class", ["PyMuPDFLoader", "PyMuPDFSpanLoader"])
def test_a_20000_pixel_square_picture_costs_no_gigabytes(tmp_path, loader_class):
    path = write_bomb_pdf(tmp_path / "bomb.pdf", 20_000, small_picture=False)
    script = textwrap.dedent(
        f"""
        from kavo_ferrant.loader.pdf import {loader_class}
        elements = {loader_class}().load({str(path)!r})
        assert any("text beside the bomb" in e["text"] for e in elements), elements
        assert not [e for e in elements if e["structure"] == "image"]
        # the peak of this process alone (ru_maxrss carries the parent's over fork)
        print(next(line.split()[1] for line in open("/proc/self/status") if line.startswith("VmHWM:")))
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout.split()[-1]) < 500_000  # KB


def test_a_page_over_the_render_budget_is_rendered_at_a_lower_resolution(tmp_path, caplog):
    document = pymupdf.open()
    document.new_page(width=1000, height=500)
    document.save(tmp_path / "wide.pdf")
    with caplog.at_level(logging.WARNING):
        (page,) = PDFPageLoader(dpi=144, max_image_pixels=20_000).load(str(tmp_path / "wide.pdf"))
    picture = Image.open(io.BytesIO(base64.b64decode(page["metadata"]["media"][0]["media_content"])))
    assert picture.size[0] * picture.size[1] <= 20_000
    assert picture.size[0] == pytest.approx(2 * picture.size[1], abs=2)
    assert "budget of 20000 pixels" in caplog.text


def test_a_page_within_the_budget_keeps_its_resolution(tmp_path, caplog):
    document = pymupdf.open()
    document.new_page(width=100, height=50)
    document.save(tmp_path / "small.pdf")
    with caplog.at_level(logging.WARNING):
        (page,) = PDFPageLoader(dpi=144).load(str(tmp_path / "small.pdf"))
    picture = Image.open(io.BytesIO(base64.b64decode(page["metadata"]["media"][0]["media_content"])))
    assert picture.size == (200, 100)
    assert "budget" not in caplog.text


def test_a_14400_point_page_renders_within_bounded_memory(tmp_path):
    document = pymupdf.open()
    document.new_page(width=14_400, height=14_400).insert_text((50, 50), "huge")
    document.save(tmp_path / "huge.pdf")
    script = textwrap.dedent(
        f"""
        from kavo_ferrant.loader.pdf import PDFPageLoader
        (page,) = PDFPageLoader().load({str(tmp_path / "huge.pdf")!r})
        assert page["metadata"]["media"]
        # the peak of this process alone (ru_maxrss carries the parent's over fork)
        print(next(line.split()[1] for line in open("/proc/self/status") if line.startswith("VmHWM:")))
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    # KB: one page of the budget's 89 million pixels (268 MB), compressed without a second copy
    assert int(done.stdout.split()[-1]) < 500_000


PDFMINER_LOADERS = [PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TextInjectPDFPlumberLoader]
PYMUPDF_LOADERS = [PyMuPDFLoader, PyMuPDFSpanLoader]


def texts(elements: list[dict]) -> list[str]:
    return [element["text"] for element in elements if element["structure"] not in ("image", "page")]


@pytest.mark.parametrize("loader_class", PDFMINER_LOADERS)
@pytest.mark.parametrize(
    ("write", "settings", "setting"),
    [
        pytest.param(lambda path: write_space_bomb(path, 20), {"max_stream_bytes": 4 * 1024**2}, "max_stream_bytes", id="one-stream"),
        pytest.param(lambda path: write_space_bomb(path, 20, flate_stages=2), {"max_stream_bytes": 4 * 1024**2}, "max_stream_bytes", id="deflated-twice"),
        pytest.param(
            lambda path: write_space_bomb(path, 3),
            {"max_stream_bytes": 4 * 1024**2, "max_document_stream_bytes": 2 * 1024**2},
            "max_document_stream_bytes",
            id="document",
        ),
    ],
)
def test_streams_that_inflate_past_the_budget_are_the_loaders_error(tmp_path, loader_class, write, settings, setting):
    path = write(tmp_path / "spaces.pdf")
    with pytest.raises(PDFTooLargeError, match=rf"spaces\.pdf.*the limit of {setting}") as caught:
        loader_class(**settings).load(str(path))
    assert caught.value.code == "KAVO-XRN-PDF-TOO-LARGE"


@pytest.mark.parametrize("loader_class", [PDFMinerLoader, PDFMinerWordLoader])
def test_streams_within_the_budget_load(tmp_path, loader_class):
    path = write_space_bomb(tmp_path / "spaces.pdf", 3)
    elements = loader_class(max_stream_bytes=4 * 1024**2, max_document_stream_bytes=4 * 1024**2).load(str(path))
    assert "text before the spaces" in " ".join(texts(elements))


@pytest.mark.parametrize(
    "settings",
    [{"max_stream_bytes": 0}, {"max_document_stream_bytes": -1}, {"max_stream_bytes": 1.5}, {"max_stream_bytes": True}, {"max_predictor_bytes": 0}],
)
def test_a_budget_that_admits_nothing_is_refused(settings):
    with pytest.raises(ValueError, match=next(iter(settings))):
        PDFMinerLoader(**settings)


@pytest.mark.parametrize("loader_class", ["PDFMinerLoader", "PDFPlumberLoader"])
def test_400_mb_of_compressed_spaces_cost_no_gigabyte(tmp_path, loader_class):
    path = write_space_bomb(tmp_path / "spaces.pdf", 400)
    script = textwrap.dedent(
        f"""
        from kavo_ferrant.loader.exceptions import PDFTooLargeError
        from kavo_ferrant.loader.pdf import {loader_class}
        try:
            {loader_class}().load({str(path)!r})
        except PDFTooLargeError as error:
            assert "max_stream_bytes" in str(error), error
        else:
            raise AssertionError("loaded")
        print(next(line.split()[1] for line in open("/proc/self/status") if line.startswith("VmHWM:")))
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout.split()[-1]) < 400_000  # KB, the imports included


@pytest.mark.parametrize("loader_class", [*PYMUPDF_LOADERS, PDFPageLoader, PDFMinerLoader])
def test_pages_beyond_the_stated_count_are_loaded(tmp_path, caplog, loader_class):
    path = write_pages_with_stated_count(tmp_path / "stated.pdf", ["first page", "second page", "third page"], 1)
    with caplog.at_level(logging.WARNING):
        elements = loader_class().load(str(path))
    assert sorted({element["metadata"]["page_number"] for element in elements}) == [1, 2, 3]
    if loader_class is not PDFPageLoader:
        assert texts(elements) == ["first page", "second page", "third page"]
    if loader_class is not PDFMinerLoader:
        assert "stated.pdf" in caplog.text and "states 1 page(s) but its page tree holds 3" in caplog.text


@pytest.mark.parametrize("loader_class", [*PYMUPDF_LOADERS, PDFMinerLoader])
def test_a_kid_missing_from_the_file_costs_no_page(tmp_path, loader_class):
    elements = loader_class(**({"fallback_to_image": False} if loader_class in PYMUPDF_LOADERS else {})).load(
        str(write_pages_beside_a_missing_kid(tmp_path / "missing.pdf"))
    )
    assert texts(elements) == ["one", "two"]


@pytest.mark.parametrize("loader_class", PDFMINER_LOADERS)
@pytest.mark.parametrize(
    ("write", "message"),
    [
        pytest.param(write_wrong_offsets, r"reaches none of its 1 page\(s\)", id="wrong-xref-offsets"),
        pytest.param(lambda path: write_deep_page_tree(path, 20_000), "nest deeper than pdfminer follows", id="tree-20000-deep"),
    ],
)
def test_pdfminer_failures_on_a_broken_structure_are_the_loaders_error(tmp_path, loader_class, write, message):
    path = write(tmp_path / "broken.pdf")
    with pytest.raises(UnreadablePDFError, match=rf"broken\.pdf.*{message}") as caught:
        loader_class().load(str(path))
    assert caught.value.code == "KAVO-XRN-UNREADABLE-PDF"


@pytest.mark.parametrize(
    ("write", "text"),
    [
        pytest.param(write_wrong_offsets, "text behind a broken table", id="wrong-xref-offsets"),
        pytest.param(lambda path: write_deep_page_tree(path, 20_000), "deep page text", id="tree-20000-deep"),
    ],
)
def test_pymupdf_recovers_what_pdfminer_cannot_reach(tmp_path, write, text):
    assert texts(PyMuPDFLoader().load(str(write(tmp_path / "broken.pdf")))) == [text]


def test_a_page_without_text_is_still_an_empty_success(tmp_path):
    document = pymupdf.open()
    document.new_page().draw_rect(pymupdf.Rect(10, 10, 50, 50))
    document.save(tmp_path / "drawing.pdf")
    assert PDFMinerLoader().load(str(tmp_path / "drawing.pdf")) == []


@pytest.mark.parametrize("loader_class", [*PYMUPDF_LOADERS, PDFPageLoader])
def test_a_cyclic_page_tree_is_the_loaders_error(tmp_path, loader_class):
    path = write_cyclic_page_tree(tmp_path / "cycle.pdf")
    with pytest.raises(UnreadablePDFError, match=r"cycle\.pdf.*cycle in page tree"):
        loader_class().load(str(path))
    assert texts(PDFMinerLoader().load(str(path))) == ["first page text"]


@pytest.mark.parametrize("loader_class", PYMUPDF_LOADERS)
@pytest.mark.parametrize("shape", ["indirect-kids", "lower-case-type"])
def test_pages_that_pdfminer_reads_beyond_a_walk_by_type_are_loaded(tmp_path, caplog, loader_class, shape):
    path = write_pages_beyond_the_walk(tmp_path / "pages.pdf", 50, shape)
    with caplog.at_level(logging.WARNING):
        elements = loader_class(fallback_to_image=False).load(str(path))
    assert texts(elements) == ["one of many"] * 50 == texts(PDFMinerLoader().load(str(path)))
    assert "pages.pdf" in caplog.text and "states 1 page(s) but its page tree holds 50" in caplog.text


@pytest.mark.parametrize("loader_class", [*PYMUPDF_LOADERS, PDFPageLoader])
def test_pages_outside_a_tree_that_reaches_none_are_not_a_silent_empty_result(tmp_path, loader_class):
    # MuPDF reads none of the pages that pdfminer reads: the loader says so, naming itself and the other.
    path = write_pages_beyond_the_walk(tmp_path / "orphans.pdf", 50, "outside-the-tree")
    with pytest.raises(UnreadablePDFError, match=rf"orphans\.pdf.*50 page object\(s\) lie outside its page tree.*{loader_class.__name__} reads none of them.*PDFMinerLoader") as caught:
        loader_class().load(str(path))
    assert caught.value.debug_info["component"] == loader_class.__name__
    assert len(PDFMinerLoader().load(str(path))) == 50
