"""The first PDF reading of a fresh process, which starts the warm reader, against the same reading run in the
host.

Each figure is taken in processes of their own, started anew for every round, with the package imported
before the clock starts:
- `PyMuPDFLoader().load` of a 5-page law, against the loader's own reading of the same bytes called in the
  host (target: within 0.4 s of it, the median of the rounds);
- the text-layer router's step (`PDFTextLayerLoaderRouter().route`) on the ten UU laws, one process each,
  against its reading called in the host (target: within 0.4 s of it, on average over the laws).
"""

from __future__ import annotations

import json
import statistics
import subprocess
import sys
from pathlib import Path

from _figures import report

BENCHMARK = "helper_start"
LAWS = sorted((Path(__file__).resolve().parents[1] / "tests" / "fixtures" / "regulations-uu").glob("*.pdf"))
FIVE_PAGES = LAWS[0].parent / "uu-16-1965.pdf"
ROUNDS = 7
ROOM_SECONDS = 0.4

_LOAD = """
import json, sys, time
from pathlib import Path
from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
import numpy  # what the loader's module imported before its reading left the host: the host's reading has it
loader = PyMuPDFLoader()
path = sys.argv[1]
started = time.perf_counter()
if sys.argv[2] == "reader":
    elements = loader.load(path)
else:
    with paused_cyclic_gc():
        elements = [e for page in loader._read(Path(path).read_bytes(), path, {}) for e in page]
print(json.dumps([time.perf_counter() - started, len(elements)]))
"""

_ROUTE = """
import json, sys, time
from pathlib import Path
from kavo_ferrant.xrn_router.pdf_text_layer_loader_router import PDFTextLayerLoaderRouter
router = PDFTextLayerLoaderRouter()
path = sys.argv[1]
started = time.perf_counter()
if sys.argv[2] == "reader":
    answer = router.route(path)["loader_type"]
else:
    answer = router._coverage.page_ratio(Path(path).read_bytes())
print(json.dumps([time.perf_counter() - started, str(answer)]))
"""


def timed(program: str, path: Path, where: str) -> float:
    """The seconds of the program's step in a fresh process."""
    run = subprocess.run([sys.executable, "-c", program, str(path), where], capture_output=True, text=True, check=True)
    return json.loads(run.stdout.splitlines()[-1])[0]


def compare(program: str, paths: list[Path], what: str, figure: str, average) -> bool:
    """The program's step through the reader against its reading in the host, each in fresh processes."""
    reader = [timed(program, path, "reader") for path in paths]
    host = [timed(program, path, "host") for path in paths]
    step, in_host = average(reader), average(host)
    print(f"== {what}: {step:.3f} s ({min(reader):.3f}-{max(reader):.3f}); the same reading in the host "
          f"{in_host:.3f} s ({min(host):.3f}-{max(host):.3f}); {step - in_host:+.3f} s (target <= {ROOM_SECONDS} s)")
    return report(BENCHMARK, figure, step - in_host, "<=", ROOM_SECONDS)


def main() -> None:
    results = [
        compare(_LOAD, [FIVE_PAGES] * ROUNDS, f"first PyMuPDFLoader().load of {FIVE_PAGES.name} in a fresh process, median",
                "first load of a fresh process beyond the in-host reading, seconds", statistics.median),
        compare(_ROUTE, LAWS, f"the router's step on {len(LAWS)} laws, one process each, mean a law",
                "router's step a law, one process each, beyond the in-host reading, seconds", statistics.fmean),
    ]
    if not all(results):
        sys.exit(1)


if __name__ == "__main__":
    main()
