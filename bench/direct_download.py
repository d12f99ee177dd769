"""Direct-URL downloads from the local web site against the floor: a plain requests session that
streams each file to disk in 64 KiB chunks. Two sets in one run: 200 files of 256 KiB and 8 files
of 64 MiB. The site runs in a child process so the client's memory is measured alone.

Targets: the downloader within 1.2 times the floor on both sets; its peak memory flat in file size.
"""

from __future__ import annotations

import os
import sys
import tempfile
import tracemalloc
from collections.abc import Callable

import requests

from _figures import report
from _local_site import SERVE_FLAG, serve_until_closed, site_in_child, start_site, timed

from kavo_ferrant.downloader import DirectFileURLDownloader

SETS = {"small": (200, 256 * 1024), "large": (8, 64 * 1024 * 1024)}
CHUNK = 65536
TARGET_RATIO = 1.2


def serve() -> None:
    """Child mode: serve the two sets."""
    site = start_site()
    for name, (count, size) in SETS.items():
        body = os.urandom(size)
        for n in range(count):
            site.add(f"/{name}/{n}.pdf", body, headers={"Content-Type": "application/pdf"})
    serve_until_closed(site)


def floor(session: requests.Session, url: str, folder: str, n: int) -> None:
    with session.get(url, stream=True) as response:
        response.raise_for_status()
        with open(os.path.join(folder, f"floor_{n}.pdf"), "wb") as file:
            for chunk in response.iter_content(chunk_size=CHUNK):
                file.write(chunk)


def peak_memory(run: Callable[[str, str, int], object], urls: list[str]) -> float:
    """Peak traced memory (MiB) of running over the URLs; traced apart from the timed runs."""
    with tempfile.TemporaryDirectory() as folder:
        tracemalloc.start()
        for n, url in enumerate(urls):
            run(url, folder, n)
        peak = tracemalloc.get_traced_memory()[1] / 2**20
        tracemalloc.stop()
    return peak


def main() -> int:
    with site_in_child(__file__) as base:
        downloader = DirectFileURLDownloader()
        session = requests.Session()
        all_met = True
        peaks = {}
        for name, (count, size) in SETS.items():
            urls = [f"{base}/{name}/{n}.pdf" for n in range(count)]
            timed(lambda url, folder, n: downloader.download(url, folder), urls[:2])  # warm the connections
            ours = min(timed(lambda url, folder, n: downloader.download(url, folder), urls) for _ in range(3))
            plain = min(timed(lambda url, folder, n: floor(session, url, folder, n), urls) for _ in range(3))
            peaks[name] = peak_memory(lambda url, folder, n: downloader.download(url, folder), urls[:2])
            ratio = ours / plain
            print(f"{count} files of {size // 1024} KiB: downloader {ours:.2f} s, floor {plain:.2f} s, "
                  f"ratio {ratio:.2f} (target <= {TARGET_RATIO}); peak traced memory {peaks[name]:.2f} MiB")
            all_met &= report("direct_download", f"{name} set time / floor", round(ratio, 3), "<=", TARGET_RATIO)
        growth = peaks["large"] / max(peaks["small"], 0.01)
        print(f"peak memory, 64 MiB files / 256 KiB files: {growth:.2f} (target <= 2: flat in file size)")
        all_met &= report("direct_download", "peak memory large / small", round(growth, 2), "<=", 2.0)
        return 0 if all_met else 1


if __name__ == "__main__":
    if SERVE_FLAG in sys.argv:
        serve()
    else:
        sys.exit(main())
