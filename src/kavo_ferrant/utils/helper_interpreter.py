"""The Python interpreter that the library's helper processes (the PDF readers, tabula's runtime, the crawl's
child) start from.

`sys.executable` is the host's program, which is a Python interpreter only in a plain `python` host: in an
application server (uWSGI), an embedding program or a frozen application it names a program that would take
a helper's command line for its own. The interpreter is the one named by `KAVO_FERRANT_PYTHON` where that is
set, else the first of the ones the standard library would run its own workers from
(`multiprocessing.set_executable`, `sys.executable`, `sys._base_executable`) and those of the host's prefixes
that is a Python interpreter of the host's version. A program not named `python*` is never run; one that is,
and is not the program this process runs, is asked its version once.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import threading

from kavo_ferrant.exceptions import BaseFerrantError

SETTING = "KAVO_FERRANT_PYTHON"
_PYTHON_NAME = re.compile(r"python[0-9.]*[a-z]*")
_PROBE = "import sys; print(sys.implementation.cache_tag, sys.abiflags, sys.maxsize)"
_PROBE_SECONDS = 10.0
_HOST = f"{sys.implementation.cache_tag} {sys.abiflags} {sys.maxsize}"
_VERSION = f"{sys.version_info.major}.{sys.version_info.minor}"

_lock = threading.Lock()
# The interpreter found for each value of the setting (None for unset), None where none is.
_found: dict[str | None, str | None] = {}


def _new_lock() -> None:
    # A fork taken while another thread asked an interpreter its version has the lock held, by no thread of its own.
    global _lock
    _lock = threading.Lock()


os.register_at_fork(after_in_child=_new_lock)


class HelperStartError(BaseFerrantError, RuntimeError):
    """A helper process of the library could not be started: no Python interpreter to start it from, or
    the one named did not start it. Names the host's program and the setting, not a file being read."""

    code = "KAVO-XRN-HELPER-START"
    default_message = (
        f"A helper process could not be started. Please name a Python interpreter of this host's version in {SETTING}."
    )


def helper_python() -> str | None:
    """The interpreter to start helpers from, or None where this host has none to give (the readings then
    run in forks of the host). A setting that names no Python interpreter of the host's version is a
    `HelperStartError`."""
    named = os.environ.get(SETTING) or None
    with _lock:
        if named not in _found:
            _found[named] = _chosen(named)
        return _found[named]


def helper_command(helper: str, *arguments: str) -> list[str]:
    """The command line that starts `helper` (what it is, for the error) with `arguments` after the
    interpreter; `HelperStartError` where there is no interpreter to start it from."""
    python = helper_python()
    if python is None:
        raise HelperStartError(
            f"Cannot start {helper}: this host's program {host_program()!r} is not a Python interpreter, and "
            f"none of Python {_VERSION} was found beside it. Name one in the environment variable {SETTING} "
            f"(the python{_VERSION} of the environment this host runs in)."
        )
    return [python, *arguments]


def start_failed(helper: str, python: str, why: str) -> HelperStartError:
    """The error of a helper that its interpreter did not bring up."""
    named = os.environ.get(SETTING)
    origin = f"named by {SETTING}" if named else f"found beside it; {SETTING} is not set"
    return HelperStartError(
        f"Cannot start {helper} for this host's program {host_program()!r} from the Python interpreter "
        f"{python!r} ({origin}): {why}. Name a Python "
        f"{_VERSION} interpreter that has this host's packages in the environment variable {SETTING}."
    )


def host_program() -> str:
    """The program this process names as its own (`sys.executable`), or the one it runs where it names none."""
    if sys.executable:
        return sys.executable
    try:
        return os.readlink("/proc/self/exe")
    except OSError:
        return "?"


def _chosen(named: str | None) -> str | None:
    if named is not None:
        # A bare name is looked up on the PATH, as a shell would.
        found = named if os.sep in named else shutil.which(named)
        if found is None or not _is_host_python(found):
            raise HelperStartError(
                f"The environment variable {SETTING} names {named!r}, which is not a Python {_VERSION} "
                f"interpreter (the host's version) named python*. Name one (the python{_VERSION} of the "
                "environment this host runs in), or unset it."
            )
        return found
    return next(filter(_is_host_python, _candidates()), None)


def _candidates() -> list[str]:
    # What multiprocessing starts its workers from; an application server sets it (`set_executable`). A
    # host that never imported it set nothing, and its default is among the rest.
    spawn = sys.modules.get("multiprocessing.spawn")
    found = [os.fsdecode(spawn.get_executable() or "") if spawn is not None else "", sys.executable]
    found.extend(_beside(sys.prefix, sys.exec_prefix))
    found.append(getattr(sys, "_base_executable", "") or "")
    found.extend(_beside(sys.base_prefix, sys.base_exec_prefix))
    return list(dict.fromkeys(path for path in found if path))


def _beside(*prefixes: str) -> list[str]:
    names = (f"python{_VERSION}", "python3", "python")
    return [os.path.join(prefix, "bin", name) for prefix in prefixes if prefix for name in names]


def _is_host_python(path: str) -> bool:
    """Whether `path` is a Python interpreter of the host's version: the program this process runs, or one
    named python* that says so when asked."""
    if not _PYTHON_NAME.fullmatch(os.path.basename(path)) or not os.path.isfile(path) or not os.access(path, os.X_OK):
        return False
    try:
        if os.path.samefile(path, "/proc/self/exe"):
            return True
    except OSError:
        pass
    try:
        answer = subprocess.run(
            [path, "-I", "-S", "-c", _PROBE], capture_output=True, stdin=subprocess.DEVNULL, timeout=_PROBE_SECONDS, check=False
        )
    except (OSError, subprocess.SubprocessError):
        return False
    return answer.returncode == 0 and answer.stdout.decode(errors="replace").strip() == _HOST
