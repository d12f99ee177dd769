"""The PyMuPDF loaders read every file in a reader process within the bounds of the pdfminer loaders: the
decoded bytes of the streams their pages draw, and the memory and processor time of a reading; past any of
them `PDFTooLargeError` names the file and the setting, and the host's memory stays its own. No bound
refuses a file that MuPDF reads."""

from __future__ import annotations

import json
import logging
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
from pdf_shapes import (
    write_direct_annotations,
    write_drawn_through_bomb,
    write_fanned_forms,
    write_fanned_page_tree,
    write_form_shared_by_pages,
    write_kid_named_twice,
    write_text_bomb,
)

from kavo_ferrant.loader.exceptions import PDFTooLargeError
from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFPageLoader, PyMuPDFLoader, PyMuPDFSpanLoader, pymupdf_bounds

LAW = Path(__file__).resolve().parents[2] / "fixtures" / "regulations-uu" / "uu-4-1950.pdf"

# Read in the host, the 50 MiB stream cost it 1,456 MB; the 200 MiB one, 3,311 MB before MuPDF failed. A form
# drawn ten times at each of six levels: 2,081 MB and 25 s (3,621 MB and a SystemError for the span loader);
# the 200 MiB stream through an appearance's form or a pattern's cell, 2,739 MB. In the reader, a stream past
# max_stream_bytes is refused before it is drawn, wherever the page draws it; else whichever of the reader's
# memory and processor bounds a bomb reaches first refuses it.
BOMBS = [
    # 50 MiB of text lies within what the reader may take for MuPDF (1 GiB): it is read there or refused by the
    # processor bound, and the host's memory stays its own either way.
    ("PyMuPDFLoader", lambda path: write_text_bomb(path, 50, "content"), "read|max_reading_(seconds|memory_bytes)"),
    ("PyMuPDFSpanLoader", lambda path: write_text_bomb(path, 50, "appearance"), "read|max_reading_(seconds|memory_bytes)"),
    ("PyMuPDFSpanLoader", lambda path: write_text_bomb(path, 200, "content"), "max_stream_bytes"),
    ("PyMuPDFLoader", lambda path: write_text_bomb(path, 200, "appearance"), "max_stream_bytes"),
    ("PyMuPDFLoader", lambda path: write_fanned_forms(path, 6), "max_reading_(seconds|memory_bytes)"),
    ("PyMuPDFSpanLoader", lambda path: write_fanned_forms(path, 6), "max_reading_(seconds|memory_bytes)"),
    ("PyMuPDFLoader", lambda path: write_drawn_through_bomb(path, 200, "appearance"), "max_stream_bytes"),
    ("PyMuPDFSpanLoader", lambda path: write_drawn_through_bomb(path, 200, "pattern"), "max_stream_bytes"),
]
HOST_PEAK_MB = 300

LOAD_EACH = textwrap.dedent(
    """
    import json, sys
    from concurrent.futures import ThreadPoolExecutor
    import kavo_ferrant.loader.pdf as loaders

    def outcome(call):
        loader, path = call
        try:
            getattr(loaders, loader)().load(path)
            return ["read", ""]
        except Exception as error:
            return [type(error).__name__, str(error)]

    calls = json.loads(sys.argv[1])
    # Two at a time: each reading may take its memory bound of the machine.
    with ThreadPoolExecutor(2) as pool:
        outcomes = list(pool.map(outcome, calls))
    # The peak of this process's own memory: the one the system keeps for it also holds its parent's at its start.
    peak_kb = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
    print(json.dumps({"outcomes": outcomes, "peak_mb": peak_kb / 1024}))
    """
)


def test_decompression_bombs_are_refused_without_costing_the_host_their_memory(tmp_path):
    calls = []
    for number, (loader, write, _) in enumerate(BOMBS):
        path = write(tmp_path / f"bomb-{number}.pdf")
        assert path.stat().st_size < 420_000
        calls.append([loader, str(path)])
    done = subprocess.run([sys.executable, "-c", LOAD_EACH, json.dumps(calls)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    for (loader, path), (kind, message), (_, _, setting) in zip(calls, report["outcomes"], BOMBS):
        if kind == "read" and setting.startswith("read|"):
            continue
        assert kind == "PDFTooLargeError", (loader, path, message)
        assert message.startswith(f"Refusing to read {path!r}"), message
        assert re.search(f"the limit of {setting}", message), (loader, path, message)
    assert report["peak_mb"] < HOST_PEAK_MB, report


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
@pytest.mark.parametrize(
    ("settings", "refused_by"),
    [
        pytest.param({}, None, id="read-by-default"),
        # MuPDF evicts and retries at its memory bound, so a busy machine may see the processor bound first.
        pytest.param({"max_reading_memory_bytes": 16 * 1024**2}, "max_reading_(memory_bytes|seconds)", id="memory"),
        pytest.param({"max_stream_bytes": 1024**2}, "max_stream_bytes", id="one-stream"),
        pytest.param({"max_document_stream_bytes": 2 * 1024**2}, "max_document_stream_bytes", id="all-streams"),
    ],
)
def test_each_bound_is_a_setting_of_the_loader(tmp_path, loader_class, settings, refused_by):
    # 3 MiB of short shows of text: a genuine page holds less, and MuPDF needs about 50 MB for it.
    path = write_text_bomb(tmp_path / "dense.pdf", 3, "content", text="the first line")
    if refused_by is None:
        assert "the first line" in loader_class(**settings).load(str(path))[0]["text"]
        return
    # A fresh reader: the memory bound counts from a reader's size at the reading's start, and a warm one may
    # hold heap that earlier readings freed.
    pymupdf_bounds._readers.close()
    with pytest.raises(PDFTooLargeError, match=rf"dense\.pdf.*the limit of {refused_by}") as caught:
        loader_class(**settings).load(str(path))
    assert caught.value.debug_info["component"] == loader_class.__name__


# A 4 MiB stream of text, wherever a page draws it from.
DRAWN_STREAMS = [
    pytest.param(lambda path: write_text_bomb(path, 4, "content"), id="page-content"),
    pytest.param(lambda path: write_drawn_through_bomb(path, 4, "form"), id="page-form"),
    pytest.param(lambda path: write_drawn_through_bomb(path, 4, "inherited-form"), id="form-of-the-page-tree-node"),
    pytest.param(lambda path: write_text_bomb(path, 4, "appearance"), id="widget-appearance"),
    pytest.param(lambda path: write_drawn_through_bomb(path, 4, "appearance"), id="widget-appearance-form"),
    pytest.param(lambda path: write_drawn_through_bomb(path, 4, "pattern"), id="tiling-pattern"),
    pytest.param(lambda path: write_drawn_through_bomb(path, 4, "soft-mask"), id="soft-mask-group"),
    pytest.param(lambda path: write_drawn_through_bomb(path, 4, "type3-glyph"), id="type3-glyph"),
]


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
@pytest.mark.parametrize("write", DRAWN_STREAMS)
def test_max_stream_bytes_holds_for_a_stream_wherever_a_page_draws_it(tmp_path, loader_class, write):
    path = write(tmp_path / "drawn.pdf")
    assert "text beside the bomb" in [element["text"] for element in loader_class().load(str(path))]
    with pytest.raises(PDFTooLargeError, match=r"drawn\.pdf': object 5 decodes to more than 1048576 bytes, the limit of "
                                               r"max_stream_bytes") as caught:
        loader_class(max_stream_bytes=1024**2).load(str(path))
    assert caught.value.debug_info["component"] == loader_class.__name__


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
def test_a_stream_drawn_by_every_page_and_through_a_pattern_and_an_appearance_counts_once(tmp_path, loader_class):
    path = write_form_shared_by_pages(tmp_path / "shared.pdf", 4, 3)
    pages = {element["metadata"]["page_number"] for element in loader_class(max_document_stream_bytes=5 * 1024**2).load(str(path))}
    assert pages == {1, 2, 3}
    with pytest.raises(PDFTooLargeError, match=r"shared\.pdf': its streams decode to more than 3145728 bytes"):
        loader_class(max_document_stream_bytes=3 * 1024**2).load(str(path))


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
def test_annotations_written_into_the_page_are_read_with_it(tmp_path, loader_class):
    # A link, a stamp and a strike-out as dictionaries of the page's list: no object number to look them up by.
    path = write_direct_annotations(tmp_path / "annotated.pdf")
    texts = [element["text"] for element in loader_class().load(str(path))]
    line = "a page of text under its annotations"
    linked = f"[{line}](https://example.org/law)"
    if loader_class is PyMuPDFLoader:
        assert texts == [" ".join([linked] + [line] * 11), "APPROVED"]
    else:
        assert texts == [linked] + [line] * 11 + ["APPROVED"]


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
@pytest.mark.parametrize("depth", [3, 6])
def test_a_page_tree_that_names_its_kid_again_reads_each_page_once(tmp_path, caplog, loader_class, depth):
    path = write_fanned_page_tree(tmp_path / "fanned.pdf", depth)
    with caplog.at_level(logging.WARNING):
        elements = loader_class().load(str(path))
    assert [(element["text"], element["metadata"]["page_number"]) for element in elements] == [("the one page", 1)]
    assert f"{str(path)!r} states {10**depth} page(s) but its page tree names the same ones again" in caplog.text


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader, PDFPageLoader, PDFMinerLoader])
def test_a_kid_named_again_before_another_leaves_the_other_in_its_place(tmp_path, loader_class):
    # /Kids [A A B]: MuPDF finds pages by counting through the kids, so B is reached only once the repeated A is
    # left out of them.
    path = write_kid_named_twice(tmp_path / "twice.pdf")
    elements = loader_class().load(str(path))
    if loader_class is PDFPageLoader:
        # Two pages drawn, each its own picture.
        assert [element["metadata"]["page_number"] for element in elements] == [1, 2]
        assert len({element["metadata"]["media"][0]["media_content"] for element in elements}) == 2
        return
    assert [(element["text"].strip(), element["metadata"]["page_number"]) for element in elements] == [("page A", 1), ("page B", 2)]


def test_one_warm_reader_serves_the_readings_and_a_new_one_follows_an_overrun(tmp_path):
    loader = PyMuPDFLoader()
    first = [element["text"] for element in loader.load(str(LAW))]
    # The reader that finished last is the next one taken.
    reader = pymupdf_bounds._readers.pids()[-1]
    assert reader != os.getpid()
    assert [element["text"] for element in loader.load(str(LAW))] == first
    assert pymupdf_bounds._readers.pids()[-1] == reader
    with pytest.raises(PDFTooLargeError, match=r"fanned\.pdf.*the limit of max_reading_seconds"):
        PyMuPDFLoader(max_reading_seconds=1).load(str(write_fanned_forms(tmp_path / "fanned.pdf", 6)))
    assert reader not in pymupdf_bounds._readers.pids()
    assert [element["text"] for element in loader.load(str(LAW))] == first
