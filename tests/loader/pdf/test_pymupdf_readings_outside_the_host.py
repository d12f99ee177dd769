"""The PyMuPDF readings beside the PyMuPDF loaders (the page loader, the text-layer router, the page-count
validator, tabula's page count, the document-analysis loader's figures) run in the same warm reader under
the same bounds: a bomb is the library's error naming the file and the setting, a file that can be read is
read, and the host's memory stays its own."""

from __future__ import annotations

import json
import logging
import re
import subprocess
import sys
import textwrap

import pytest
from pdf_shapes import write_drawn_through_bomb, write_fanned_forms, write_fanned_page_tree, write_text_bomb

from kavo_ferrant.loader.exceptions import PDFTooLargeError
from kavo_ferrant.loader.pdf import PDFPageLoader
from kavo_ferrant.loader.pdf.azure_ai_document_intelligence_loader import AzureAIDocumentIntelligenceLoader
from kavo_ferrant.model.loader_type import LoaderType
from kavo_ferrant.xrn_router import PDFTextLayerLoaderRouter

HOST_PEAK_MB = 300

BOMBS = {
    "fanned-forms": lambda path: write_fanned_forms(path, 6),
    "appearance": lambda path: write_drawn_through_bomb(path, 200, "appearance"),
    "pattern": lambda path: write_drawn_through_bomb(path, 200, "pattern"),
    "fanned-tree": lambda path: write_fanned_page_tree(path, 6),
}
REFUSED = "PDFTooLargeError"
# What each entry point answers for each bomb: refused, or its reading of the file.
EXPECTED = {
    "page-loader": {"fanned-forms": REFUSED, "appearance": REFUSED, "pattern": REFUSED, "fanned-tree": "1 page"},
    "router": {"fanned-forms": REFUSED, "appearance": REFUSED, "pattern": REFUSED, "fanned-tree": "pymupdf_pdfplumber"},
    "validator": {"fanned-forms": "valid", "appearance": "valid", "pattern": "valid", "fanned-tree": "invalid"},
    "tabula-page-count": {"fanned-forms": "1", "appearance": "1", "pattern": "1", "fanned-tree": "1000000"},
    "figures": {"fanned-forms": REFUSED, "appearance": REFUSED, "pattern": REFUSED, "fanned-tree": "1 figure"},
}

READ_EACH = textwrap.dedent(
    """
    import json, logging, sys
    from kavo_ferrant.loader.pdf import PDFPageLoader, tabula_bridge
    from kavo_ferrant.loader.pdf.azure_ai_document_intelligence_loader import AzureAIDocumentIntelligenceLoader
    from kavo_ferrant.validator import PageCountValidator
    from kavo_ferrant.validator.model import ValidatorInput
    from kavo_ferrant.xrn_router import PDFTextLayerLoaderRouter

    class Warnings(logging.Handler):
        def __init__(self):
            super().__init__(logging.WARNING)
            self.records = []
        def emit(self, record):
            self.records.append(record)

    def route(path):
        warnings = Warnings()
        logging.getLogger().addHandler(warnings)
        try:
            answer = str(PDFTextLayerLoaderRouter().route(path)["loader_type"].value)
        finally:
            logging.getLogger().removeHandler(warnings)
        for record in warnings.records:
            if record.getMessage().startswith("Could not inspect") and record.exc_info:
                error = record.exc_info[1]
                return [type(error).__name__, str(error)]
        return [answer, ""]

    def validate(path):
        with ValidatorInput.from_path(path) as item:
            return ["valid" if PageCountValidator().validate(item).is_valid else "invalid", ""]

    FIGURE = {"boundingRegions": [{"pageNumber": 1, "polygon": [0, 0, 4, 0, 4, 4, 0, 4]}]}
    ENTRIES = {
        "page-loader": lambda path: [f"{len(PDFPageLoader().load(path))} page", ""],
        "router": route,
        "validator": validate,
        "tabula-page-count": lambda path: [str(tabula_bridge._mupdf_page_count(path, "TabulaLoader")), ""],
        "figures": lambda path: [f"{len(AzureAIDocumentIntelligenceLoader().load(path, raw_output={'content': '', 'pages': [{'pageNumber': 1, 'words': []}], 'figures': [FIGURE]}))} figure", ""],
    }

    outcomes = []
    for entry, path in json.loads(sys.argv[1]):
        try:
            outcomes.append(ENTRIES[entry](path))
        except Exception as error:
            outcomes.append([type(error).__name__, str(error)])
    peak_kb = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
    print(json.dumps({"outcomes": outcomes, "peak_mb": peak_kb / 1024}))
    """
)


def test_each_reading_refuses_a_bomb_in_the_readers_bounds_and_reads_what_can_be_read(tmp_path):
    paths = {name: str(write(tmp_path / f"{name}.pdf")) for name, write in BOMBS.items()}
    calls = [[entry, paths[bomb]] for entry, answers in EXPECTED.items() for bomb in answers]
    done = subprocess.run([sys.executable, "-c", READ_EACH, json.dumps(calls)], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    for (entry, path), (answer, message) in zip(calls, report["outcomes"]):
        bomb = next(name for name, named in paths.items() if named == path)
        assert answer == EXPECTED[entry][bomb], (entry, bomb, answer, message)
        if answer == REFUSED:
            assert message.startswith(f"Refusing to read {path!r}: its reading"), (entry, bomb, message)
            assert "the limit of max_reading_" in message or "max_reading_seconds" in message, (entry, bomb, message)
    assert report["peak_mb"] < HOST_PEAK_MB, report


def _route(settings, path):
    return PDFTextLayerLoaderRouter(**settings).route(path)["loader_type"]


def _figures(settings, path):
    figure = {"boundingRegions": [{"pageNumber": 1, "polygon": [1, 1, 2, 1, 2, 2, 1, 2]}]}
    output = {"content": "", "pages": [{"pageNumber": 1, "words": []}], "figures": [figure]}
    return len(AzureAIDocumentIntelligenceLoader(**settings).load(path, raw_output=output))


@pytest.mark.parametrize(
    ("read", "answer"),
    [
        pytest.param(lambda settings, path: len(PDFPageLoader(**settings).load(path)), 1, id="page-loader"),
        pytest.param(_route, LoaderType.PYMUPDF_PDFPLUMBER, id="router"),
        pytest.param(_figures, 1, id="figures"),
    ],
)
def test_the_readers_bounds_are_settings_of_each_reading(tmp_path, caplog, read, answer):
    # 3 MiB of short shows of text: MuPDF needs about 50 MB to draw them.
    path = str(write_text_bomb(tmp_path / "dense.pdf", 3, "content", text="the first line"))
    assert read({}, path) == answer
    tight = {"max_reading_memory_bytes": 16 * 1024**2}
    if read is _route:
        # The router's failed reading sends the file to OCR, with the reading's error as the warning.
        with caplog.at_level(logging.WARNING):
            assert read(tight, path) == LoaderType.MORVA_VISION_OCR_LAYOUT
        error = next(record.exc_info[1] for record in caplog.records if record.exc_info)
        assert isinstance(error, PDFTooLargeError)
        assert re.search(r"dense\.pdf.*the limit of max_reading_memory_bytes", str(error))
        return
    with pytest.raises(PDFTooLargeError, match=r"dense\.pdf.*the limit of max_reading_memory_bytes"):
        read(tight, path)


def test_the_page_check_of_a_pdfminer_reading_in_the_host_counts_in_the_reader(tmp_path, monkeypatch):
    import pymupdf

    from kavo_ferrant.loader.exceptions import UnreadablePDFError
    from kavo_ferrant.loader.pdf.pdf_miner_guard import check_pages_reached

    document = pymupdf.open()
    document.new_page().insert_text((72, 72), "Pasal 1")
    path = tmp_path / "one-page.pdf"
    document.save(path)

    def opened_in_the_host(*_: object, **__: object) -> None:
        raise AssertionError("MuPDF opened the file in the host, without the reading's bounds")

    monkeypatch.setattr(pymupdf, "open", opened_in_the_host)
    with pytest.raises(UnreadablePDFError, match=r"pdfminer reaches none of its 1 page\(s\)"):
        check_pages_reached(str(path), 0, "PDFMinerLoader")
