"""Runs a piece of code in a child interpreter whose address space is capped, so that an input
that would take unbounded memory ends there instead of in the test process."""

from __future__ import annotations

import json
import os
import resource
import subprocess
import sys
from collections.abc import Callable
from typing import Any

_PREAMBLE = "import resource\nresource.setrlimit(resource.RLIMIT_AS, ({memory}, {memory}))\n"


def run_limited(code: str, arguments: list[str], memory: int = 1 << 30, timeout: float = 300) -> Any:
    """The JSON value that `code` prints last, run with `arguments` as `sys.argv[1:]` under
    `memory` bytes of address space."""
    environment = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
    finished = subprocess.run(
        [sys.executable, "-c", _PREAMBLE.format(memory=memory) + code, *arguments],
        capture_output=True, text=True, timeout=timeout, env=environment,
    )
    assert finished.returncode == 0, finished.stderr[-2000:]
    return json.loads(finished.stdout.strip().splitlines()[-1])


def cpu_capped(seconds: int) -> Callable[[], None]:
    """A `preexec_fn` for `subprocess.run` that caps the child's processor time at `seconds`."""

    def apply() -> None:
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds))

    return apply
