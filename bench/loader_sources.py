"""What the door of every loader's source costs: the door alone on 1,000 small text files, against their
loads by `TXTLoader` through it, each the best of several rounds (the door's share is a few microseconds,
below the noise of a difference of two loads). The door resolves the path in the caller's folder, opens the
file once without waiting and checks what it opened; the loads read the file it opened, through the
descriptor's path, not the path again."""

from __future__ import annotations

import json
import sys
import tempfile
from pathlib import Path

from _figures import best_of, report

from kavo_ferrant.loader.loader_sources import loader_source
from kavo_ferrant.loader.txt.txt_loader import TXTLoader

FILES = 1_000
ROUNDS = 5
DOOR_COST_TARGET = 5  # percent of the load time


def door_cost(folder: Path) -> bool:
    paths = []
    for n in range(FILES):
        path = folder / f"note-{n}.txt"
        path.write_text(f"Pasal {n}\n\nSetiap orang berhak atas perlindungan.\n", encoding="utf-8")
        paths.append(str(path))
    loader = TXTLoader()

    def loads() -> None:
        for path in paths:
            loader.load(path)

    def door() -> None:
        # Opened, checked and closed again, as around every load.
        for path in paths:
            loader_source(loader, path)

    load_time, door_time = best_of(loads, ROUNDS), best_of(door, ROUNDS)
    cost = 100 * door_time / load_time
    print(f"== door on {FILES} small files: {load_time * 1e3:.1f} ms of loads, {door_time * 1e3:.1f} ms of it the door, "
          f"{door_time / FILES * 1e6:.1f} us a file, {cost:.1f} % (target <= {DOOR_COST_TARGET} %)")
    return report("loader_sources", f"door on {FILES} small files: cost (% of load time)", cost, "<=", DOOR_COST_TARGET)


def main() -> int:
    with tempfile.TemporaryDirectory() as name:
        met = door_cost(Path(name))
    print(json.dumps({"met": met}))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
