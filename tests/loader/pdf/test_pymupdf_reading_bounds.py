"""The PyMuPDF loaders read within the bounds of the pdfminer loaders: the decoded bytes of the streams their
pages draw, and the memory of a reading; past any of them `PDFTooLargeError` names the file and the setting,
and the host's memory stays its own."""

from __future__ import annotations

import json
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
from pdf_shapes import write_text_bomb

from kavo_ferrant.loader.exceptions import PDFTooLargeError
from kavo_ferrant.loader.pdf import PyMuPDFLoader, PyMuPDFSpanLoader

# Without a bound, the 50 MiB stream cost the host 1,456 MB; the 200 MiB one, 3,311 MB before MuPDF failed.
BOMBS = [
    ("PyMuPDFLoader", 50, "content", "max_reading_memory_bytes"),
    ("PyMuPDFSpanLoader", 50, "appearance", "max_reading_memory_bytes"),
    ("PyMuPDFSpanLoader", 200, "content", "max_stream_bytes"),
    ("PyMuPDFLoader", 200, "appearance", "max_stream_bytes"),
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
    with ThreadPoolExecutor(len(calls)) as pool:
        outcomes = list(pool.map(outcome, calls))
    # The peak of this process's own memory: the one the system keeps for it also holds its parent's at its start.
    peak_kb = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
    print(json.dumps({"outcomes": outcomes, "peak_mb": peak_kb / 1024}))
    """
)


def test_decompression_bombs_are_refused_without_costing_the_host_their_memory(tmp_path):
    calls = []
    for loader, megabytes, where, _ in BOMBS:
        path = write_text_bomb(tmp_path / f"bomb-{megabytes}-{where}.pdf", megabytes, where)
        assert path.stat().st_size < megabytes * 2100
        calls.append([loader, str(path)])
    done = subprocess.run([sys.executable, "-c", LOAD_EACH, json.dumps(calls)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    for (loader, path), (kind, message), (_, _, _, setting) in zip(calls, report["outcomes"], BOMBS):
        assert kind == "PDFTooLargeError", (loader, path, message)
        assert message.startswith(f"Refusing to read {path!r}") and f"the limit of {setting}" in message
    assert report["peak_mb"] < HOST_PEAK_MB, report


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
@pytest.mark.parametrize(
    ("settings", "refused_by"),
    [
        pytest.param({}, None, id="read-by-default"),
        pytest.param({"max_reading_memory_bytes": 16 * 1024**2}, "max_reading_memory_bytes", id="memory"),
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
    with pytest.raises(PDFTooLargeError, match=rf"dense\.pdf.*the limit of {refused_by}") as caught:
        loader_class(**settings).load(str(path))
    assert caught.value.debug_info["component"] == loader_class.__name__
