"""MuPDF's messages reach the library's logger, never the host's standard output."""

from __future__ import annotations

import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import pymupdf
import pytest

# A law as published whose optional-content properties lack a default configuration: MuPDF reports
# "format error: No default Layer config" on every open.
LAW = Path(__file__).resolve().parents[2] / "fixtures" / "regulations-uu" / "uu-4-1950.pdf"


@pytest.mark.parametrize(
    ("call", "reads_pages"),
    [
        pytest.param("from kavo_ferrant.loader.pdf import PyMuPDFLoader as L; L().load(PATH)", True, id="PyMuPDFLoader"),
        pytest.param("from kavo_ferrant.loader.pdf import PyMuPDFSpanLoader as L; L().load(PATH)", True, id="PyMuPDFSpanLoader"),
        pytest.param("from kavo_ferrant.loader.pdf import PDFPageLoader as L; L(dpi=20).load(PATH)", True, id="PDFPageLoader"),
        pytest.param("from kavo_ferrant.loader.pdf import PDFMinerLoader as L; L().load(PATH)", False, id="PDFMinerLoader-checks-its-streams-with-mupdf"),
        pytest.param(
            "from kavo_ferrant.xrn_router.pdf_text_layer_loader_router import PDFTextLayerLoaderRouter as R; R().route(PATH)",
            True,
            id="PDFTextLayerLoaderRouter",
        ),
        pytest.param(
            "from kavo_ferrant.validator import PageCountValidator as V\n"
            "from kavo_ferrant.validator.model import ValidatorInput\n"
            "with ValidatorInput.from_path(PATH) as item: V().validate(item)",
            False,
            id="PageCountValidator",
        ),
    ],
)
def test_a_mupdf_error_that_changes_nothing_is_a_debug_line_of_the_librarys_logger_and_stdout_stays_empty(call: str, reads_pages: bool) -> None:
    script = "import logging, sys\n" + textwrap.dedent(
        """
        logging.basicConfig(stream=sys.stderr, level=logging.DEBUG, format="%(levelname)s %(name)s: %(message)s")
        PATH = sys.argv[1]
        """
    ) + call + "\n"
    done = subprocess.run([sys.executable, "-c", script, str(LAW)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == ""
    # MuPDF reads the layer configuration only to show a page's content; without one it shows every layer.
    if reads_pages:
        assert "DEBUG kavo_ferrant.utils.pymupdf_messages: MuPDF error: format error: No default Layer config" in done.stderr
    assert "WARNING kavo_ferrant.utils.pymupdf_messages" not in done.stderr


LOAD = "from kavo_ferrant.loader.pdf import PyMuPDFLoader; PyMuPDFLoader().load(PATH)\n"
HOST_LOGGING = 'logging.basicConfig(stream=sys.stderr, level=logging.DEBUG, format="%(levelname)s %(name)s: %(message)s")\n'


@pytest.mark.parametrize(
    ("host", "environment", "shown_in"),
    [
        pytest.param(
            'pymupdf.set_messages(pylogging_logger=logging.getLogger("host.pdf"), pylogging_level=logging.ERROR)\n' + LOAD,
            {},
            "ERROR host.pdf: MuPDF error",
            id="routed-before-the-import",
        ),
        pytest.param(
            "import kavo_ferrant.loader.pdf\n"
            'pymupdf.set_messages(pylogging_logger=logging.getLogger("host.pdf"), pylogging_level=logging.ERROR)\n' + LOAD,
            {},
            "ERROR host.pdf: MuPDF error",
            id="routed-after-the-import",
        ),
        pytest.param(LOAD, {"PYMUPDF_MESSAGE": "logging:name=host.env,level=40"}, "ERROR host.env: MuPDF error", id="routed-by-variable"),
        pytest.param("pymupdf.set_messages(stream=sys.stderr)\n" + LOAD, {}, "MuPDF error: format error", id="sent-to-stderr"),
    ],
)
def test_a_host_that_routes_mupdfs_messages_keeps_its_routing(host: str, environment: dict, shown_in: str) -> None:
    script = "import logging, os, sys\nimport pymupdf\n" + HOST_LOGGING + "PATH = sys.argv[1]\n" + host
    done = subprocess.run(
        [sys.executable, "-c", script, str(LAW)], capture_output=True, text=True, timeout=120,
        env={**os.environ, **environment},
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == ""
    assert shown_in in done.stderr
    assert "kavo_ferrant.utils.pymupdf_messages" not in done.stderr


def test_a_host_that_routes_pymupdfs_trace_keeps_it_while_the_library_routes_the_messages() -> None:
    script = (
        "import logging, sys\nimport pymupdf\n" + HOST_LOGGING
        + "pymupdf.set_log(stream=sys.stderr)\nimport kavo_ferrant.loader.pdf\n"
        + "pymupdf.log('host trace'); pymupdf.message('a message')\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == ""
    assert "host trace" in done.stderr and "kavo_ferrant.utils.pymupdf_messages: <string>" not in done.stderr
    assert "WARNING kavo_ferrant.utils.pymupdf_messages: a message" in done.stderr


def _with_a_reference_out_of_range(path: Path) -> Path:
    document = pymupdf.open()
    document.new_page().insert_text((72, 72), "Pasal 1")
    path.write_bytes(document.tobytes().replace(b"/Contents", b"/Contents 99 0 R /Skipped", 1))
    return path


@pytest.mark.parametrize(
    "call",
    [
        pytest.param("from kavo_ferrant.loader.pdf import PyMuPDFLoader as L; L().load(PATH)", id="PyMuPDFLoader"),
        pytest.param(
            "import threading\nfrom kavo_ferrant.loader.pdf import PyMuPDFLoader as L\n"
            "t = threading.Thread(target=L().load, args=(PATH,)); t.start(); t.join()",
            id="PyMuPDFLoader-in-a-thread",
        ),
        pytest.param("from kavo_ferrant.loader.pdf import PDFPageLoader as L; L(dpi=20).load(PATH)", id="PDFPageLoader"),
    ],
)
def test_a_mupdf_error_that_may_change_what_is_read_is_a_warning_naming_the_file(tmp_path: Path, call: str) -> None:
    path = _with_a_reference_out_of_range(tmp_path / "pasal.pdf")
    script = "import logging, sys\n" + HOST_LOGGING + "PATH = sys.argv[1]\n" + call + "\n"
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    # MuPDF may meet the missing object more than once: one line, with its count.
    line = "WARNING kavo_ferrant.utils.pymupdf_messages: MuPDF error: format error: object out of range (99 0 R); xref size 7"
    (shown,) = [text for text in done.stderr.splitlines() if text.startswith(line)]
    assert re.fullmatch(re.escape(f"{line} (reading {str(path)!r}") + r"(, \d+ times)?\)", shown)


@pytest.mark.parametrize("law", ["uu-8-2019.pdf", "perpres-161-2024.pdf"])
def test_a_truncated_law_gives_one_line_per_message_with_its_count(tmp_path: Path, law: str) -> None:
    # Cut short, a law's pages name objects that its file no longer holds; MuPDF reports each miss.
    path = tmp_path / "cut.pdf"
    path.write_bytes((LAW.parents[1] / "regulations" / law).read_bytes()[:30000])
    script = "import logging, sys\n" + HOST_LOGGING + "PATH = sys.argv[1]\n" + LOAD
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == ""
    lines = [line for line in done.stderr.splitlines() if "MuPDF error" in line]
    assert len(lines) == len(set(lines)) and all(f"(reading {str(path)!r}" in line for line in lines)
    counts = [int(count) for count in re.findall(r", (\d+) times\)$", "\n".join(lines), re.M)]
    assert counts and max(counts) > 100
