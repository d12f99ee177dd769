"""The local web site of the fetch benchmarks, served from a child process so the client is measured alone."""

from __future__ import annotations

import subprocess
import sys
import tempfile
import time
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SERVE_FLAG = "--serve"


def start_site() -> object:
    """Child side: the stand-in site, started; the benchmark adds its pages."""
    sys.path.insert(0, str(ROOT / "services"))
    from web_site_standin import WebSiteStandin

    return WebSiteStandin().start()


def serve_until_closed(site: object) -> None:
    """Child side: tell the parent the site's URL, then serve until the parent closes standard input."""
    print(site.url, flush=True)
    sys.stdin.read()
    site.stop()


@contextmanager
def site_in_child(script: str) -> Iterator[str]:
    """Parent side: run ``script --serve`` and yield the URL it prints."""
    child = subprocess.Popen(
        [sys.executable, script, SERVE_FLAG], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
    )
    try:
        yield child.stdout.readline().strip()
    finally:
        child.stdin.close()
        child.wait(timeout=10)


def timed(run: Callable[[str, str, int], object], urls: list[str]) -> float:
    """Seconds of running over every URL into a fresh folder."""
    with tempfile.TemporaryDirectory() as folder:
        start = time.perf_counter()
        for n, url in enumerate(urls):
            run(url, folder, n)
        return time.perf_counter() - start
