"""The PDF loaders in hosts whose `sys.executable` is not a Python interpreter: an application server
(uWSGI), an embedding program, a frozen application. Each host is a process of its own."""

from __future__ import annotations

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from pdf_shapes import write_text_bomb  # noqa: E402

from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFPageLoader, PDFPlumberLoader, PyMuPDFLoader, PyMuPDFSpanLoader  # noqa: E402
from kavo_ferrant.utils.helper_interpreter import SETTING  # noqa: E402

LAW = Path(__file__).resolve().parents[1] / "fixtures" / "regulations-uu" / "uu-16-1965.pdf"
LOADERS = (PyMuPDFLoader, PyMuPDFSpanLoader, PDFPageLoader, PDFMinerLoader, PDFPlumberLoader)
_UNSET = object()

# What a host reads: each loader's elements (their texts), or its error; the programs its helpers run.
_READINGS = """
import json, os, re, sys
from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFPageLoader, PDFPlumberLoader, PyMuPDFLoader, PyMuPDFSpanLoader
from kavo_ferrant.loader.pdf import pdf_miner_guard, pymupdf_bounds

def readings(law, dense=None):
    answer = {}
    for loader in (PyMuPDFLoader, PyMuPDFSpanLoader, PDFPageLoader, PDFMinerLoader, PDFPlumberLoader):
        try:
            # A picture's element names it by an id of its own.
            answer[loader.__name__] = [re.sub("image_[0-9a-f-]{36}", "image", element["text"]) for element in loader().load(law)]
        except Exception as error:
            answer[loader.__name__] = f"{type(error).__name__}: {error}"
        if dense is None:
            continue
        # The reading's bounds hold wherever it runs: MuPDF needs about 50 MB to draw the page.
        try:
            loader(max_reading_memory_bytes=1024**2).load(dense)
            answer[loader.__name__ + " in 1 MiB"] = "read"
        except Exception as error:
            answer[loader.__name__ + " in 1 MiB"] = type(error).__name__
    pids = [*pymupdf_bounds._readers.pids(), pdf_miner_guard._workers.server_pid()]
    answer["helpers"] = [os.readlink(f"/proc/{pid}/exe") for pid in pids if pid is not None]
    return answer
"""

_HOST = _READINGS + """
program = sys.argv[2]
sys.executable = program
if sys.argv[3] == "alone":
    # Nothing beside the program either: a frozen application's folder.
    sys._base_executable = program
    sys.prefix = sys.exec_prefix = sys.base_prefix = sys.base_exec_prefix = "/nonexistent"
elif sys.argv[3] != "-":
    import multiprocessing
    multiprocessing.set_executable(sys.argv[3])
answer = readings(sys.argv[1], sys.argv[4] or None)
from kavo_ferrant.utils.helper_interpreter import helper_command
try:
    answer["helper command"] = helper_command("the helper")[0]
except Exception as error:
    answer["helper command"] = f"{type(error).__name__}: {error}"
print(json.dumps(answer))
"""


def in_host(program: str, beside: str = "-", setting: str | None | object = _UNSET, dense: Path | None = None) -> dict:
    environment = {key: value for key, value in os.environ.items() if key != SETTING}
    if isinstance(setting, str):
        environment[SETTING] = setting
    run = subprocess.run(
        [sys.executable, "-c", _HOST, str(LAW), program, beside, str(dense) if dense else ""],
        capture_output=True, text=True, env=environment, timeout=240, check=False,
    )
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout.splitlines()[-1])


@pytest.fixture(scope="module")
def expected() -> dict[str, list[str]]:
    """Each loader's texts in this process, a plain Python host."""
    return {
        loader.__name__: [re.sub("image_[0-9a-f-]{36}", "image", element["text"]) for element in loader().load(str(LAW))]
        for loader in LOADERS
    }


def _is_python(program: str) -> bool:
    return os.path.basename(program).startswith("python")


def _wrapper(folder: Path, name: str, body: str) -> str:
    path = folder / name
    path.write_text(f"#!/bin/sh\n{body}\n")
    path.chmod(0o755)
    return str(path)


@pytest.mark.parametrize(
    ("program", "beside", "forks"),
    [
        pytest.param("/bin/true", "-", False, id="another-program-interpreter-beside"),
        pytest.param("/bin/true", "alone", True, id="another-program-nothing-beside-reads-in-forks"),
    ],
)
def test_host_whose_executable_is_another_program_reads_every_pdf(expected, tmp_path, program, beside, forks) -> None:
    answer = in_host(program, beside, dense=write_text_bomb(tmp_path / "dense.pdf", 3, "content", text="the first line"))
    assert {name: answer[name] for name in expected} == expected
    assert {answer[name + " in 1 MiB"] for name in expected} == {"PDFTooLargeError"}
    if forks:
        assert answer["helpers"] == []
        # Tabula's runtime and the crawl need an interpreter: the host's error, naming its program and the setting.
        assert answer["helper command"].startswith("HelperStartError: Cannot start the helper: this host's program ")
        assert program in answer["helper command"] and SETTING in answer["helper command"]
    else:
        assert answer["helpers"] and all(map(_is_python, answer["helpers"])), answer["helpers"]
        assert _is_python(answer["helper command"])


def test_program_not_named_python_is_never_run(expected, tmp_path: Path) -> None:
    marker = tmp_path / "ran"
    program = _wrapper(tmp_path, "uwsgi", f"touch {marker}\nexit 1")
    answer = in_host(program, "alone")
    assert {name: answer[name] for name in expected} == expected
    assert not marker.exists()


def test_interpreter_set_for_multiprocessing_starts_the_helpers(expected, tmp_path: Path) -> None:
    marker = tmp_path / "started"
    python = _wrapper(tmp_path, "python3", f'echo "$@" >> {marker}\nexec {sys.executable} "$@"')
    answer = in_host("/bin/true", python)
    assert {name: answer[name] for name in expected} == expected
    started = marker.read_text()
    assert "warm_worker import serve" in started and "limited_worker import serve" in started


@pytest.mark.parametrize("as_named", [pytest.param(str, id="path"), pytest.param(os.path.basename, id="bare-name-on-the-path")])
def test_setting_names_the_interpreter(expected, tmp_path: Path, monkeypatch, as_named) -> None:
    marker = tmp_path / "started"
    python = _wrapper(tmp_path, "python", f'echo "$@" >> {marker}\nexec {sys.executable} "$@"')
    monkeypatch.setenv("PATH", f"{tmp_path}{os.pathsep}{os.environ['PATH']}")
    answer = in_host("/bin/true", "alone", setting=as_named(python))
    assert {name: answer[name] for name in expected} == expected
    assert "warm_worker import serve" in marker.read_text()


@pytest.mark.parametrize(
    ("setting", "words"),
    [
        pytest.param("/bin/true", "names '/bin/true', which is not a Python", id="not-python"),
        pytest.param("/nonexistent/python3", "names '/nonexistent/python3', which is not a Python", id="missing"),
        pytest.param("python2.0", "names 'python2.0', which is not a Python", id="bare-name-on-no-path"),
    ],
)
def test_setting_that_names_no_interpreter_is_the_hosts_error(setting, words) -> None:
    answer = in_host("/bin/true", "-", setting=setting)
    for loader in LOADERS:
        assert answer[loader.__name__].startswith("HelperStartError: "), answer[loader.__name__]
        assert words in answer[loader.__name__] and SETTING in answer[loader.__name__]
        assert LAW.name not in answer[loader.__name__]


def test_interpreter_that_does_not_start_a_helper_names_the_host_and_the_setting(tmp_path: Path) -> None:
    # It answers the version question, and ends at every other command line.
    python = _wrapper(tmp_path, "python3", f'[ "$1" = "-I" ] && exec {sys.executable} "$@"\nexit 3')
    answer = in_host("/bin/true", "-", setting=python)
    for loader in LOADERS:
        error = answer[loader.__name__]
        assert error.startswith("HelperStartError: Cannot start the "), error
        assert "this host's program '/bin/true'" in error and repr(python) in error, error
        assert SETTING in error and LAW.name not in error, error


def _free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


_APPLICATION = _READINGS + """
def application(environ, start_response):
    body = json.dumps({"executable": sys.executable, **readings(environ["QUERY_STRING"])}).encode()
    start_response("200 OK", [("Content-Type", "application/json")])
    return [body]
"""


def test_uwsgi_application_reads_every_pdf(expected, tmp_path: Path) -> None:
    uwsgi = shutil.which("uwsgi", path=os.path.dirname(sys.executable))
    if uwsgi is None:
        pytest.skip("uwsgi is not installed (the test extra installs it)")
    application = tmp_path / "app.py"
    application.write_text(_APPLICATION)
    port = _free_port()
    environment = {key: value for key, value in os.environ.items() if key != SETTING}
    log = tmp_path / "uwsgi.log"
    with log.open("wb") as output:
        server = subprocess.Popen(
            [uwsgi, "--http-socket", f"127.0.0.1:{port}", "--wsgi-file", str(application), "--home", sys.prefix,
             "--master", "--processes", "1", "--enable-threads", "--die-on-term"],
            stdout=output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=environment,
        )
    try:
        answer = _asked(f"http://127.0.0.1:{port}/?{LAW}", server, log)
    finally:
        server.terminate()
        try:
            server.wait(30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    assert os.path.basename(answer["executable"]) == "uwsgi"
    assert {name: answer[name] for name in expected} == expected
    assert answer["helpers"] and all(map(_is_python, answer["helpers"])), answer["helpers"]
    assert "unable to load configuration" not in log.read_text(errors="replace")


def _asked(url: str, server: subprocess.Popen, log: Path) -> dict:
    deadline = time.monotonic() + 60
    while True:
        try:
            with urllib.request.urlopen(url, timeout=240) as reply:
                return json.loads(reply.read())
        except OSError:
            if server.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"uwsgi did not answer: {log.read_text(errors='replace')[-3000:]}") from None
            time.sleep(0.2)
