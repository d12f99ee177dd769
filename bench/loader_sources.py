"""What the door of every loader's source costs: the door alone on 1,000 small text files, against their
loads by `TXTLoader` through it, each the best of several rounds (the door's share is a few microseconds,
below the noise of a difference of two loads). The door resolves the path in the caller's folder, opens the
file once without waiting, checks what it opened and its size against the loader's bound; the loads read
the file it opened through its descriptor, up to the size it was checked with.

Beside it, in the same run, the door and one reading of each file as they were before the descriptor was
handed on: the same checks, then the file reopened by its name in the system's folder of the host's open
files (/proc/<pid>/fd/<n>) and read to its end. The reading through the descriptor grows linearly with
the file."""

from __future__ import annotations

import json
import os
import sys
import tempfile
from collections.abc import Callable
from pathlib import Path

from _figures import best_of, growth, report

from kavo_ferrant.loader import loader_sources
from kavo_ferrant.loader.loader_sources import entered_source, loader_source, opened_file
from kavo_ferrant.loader.txt.txt_loader import TXTLoader

FILES = 1_000
ROUNDS = 5
DOOR_COST_TARGET = 5  # percent of the load time
# The door with its reading through the descriptor, against the door and a reading by name as before.
BESIDE_BEFORE_TARGET = 1.5


def _notes(folder: Path) -> list[str]:
    paths = []
    for n in range(FILES):
        path = folder / f"note-{n}.txt"
        path.write_text(f"Pasal {n}\n\nSetiap orang berhak atas perlindungan.\n", encoding="utf-8")
        paths.append(str(path))
    return paths


def door_cost(paths: list[str]) -> bool:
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


def _read_by_name(loader: TXTLoader, path: str) -> bytes:
    """The door's checks, then the file reopened by its name in the host's folder of open files."""
    _, descriptor, _ = loader_sources._regular_file(path, type(loader).file_error, "TXTLoader", None)
    try:
        with open(f"/proc/{os.getpid()}/fd/{descriptor}", "rb") as file:
            return file.read()
    finally:
        os.close(descriptor)


def _read_by_descriptor(loader: TXTLoader, path: str) -> bytes:
    source, descriptor = entered_source(loader, path)
    try:
        with opened_file(source) as file:
            return file.read()
    finally:
        os.close(descriptor)


def beside_before(paths: list[str]) -> bool:
    loader = TXTLoader()

    def reading(read: Callable[[TXTLoader, str], bytes]) -> Callable[[], None]:
        return lambda: [read(loader, path) for path in paths]

    before, now = best_of(reading(_read_by_name), ROUNDS), best_of(reading(_read_by_descriptor), ROUNDS)
    ratio = now / before
    print(f"== door and one reading of {FILES} small files: by the descriptor {now * 1e3:.1f} ms "
          f"({now / FILES * 1e6:.1f} us a file), by name as before {before * 1e3:.1f} ms "
          f"({before / FILES * 1e6:.1f} us a file): {ratio:.2f} x (target <= {BESIDE_BEFORE_TARGET} x)")
    return report("loader_sources", f"door and reading of {FILES} small files: by descriptor / by name before",
                  ratio, "<=", BESIDE_BEFORE_TARGET)


def reading_growth(folder: Path) -> bool:
    loader = TXTLoader()

    def make(size: int) -> Callable[[], object]:
        path = folder / f"text-{size}.txt"
        path.write_bytes(b"Pasal 1 berlaku sejak diundangkan\n" * size)
        return lambda: _read_by_descriptor(loader, str(path))

    return growth("loader_sources", "reading through the descriptor", make, 30_000)


def main() -> int:
    with tempfile.TemporaryDirectory() as name:
        paths = _notes(Path(name))
        met = [door_cost(paths), beside_before(paths), reading_growth(Path(name))]
    print(json.dumps({"met": all(met)}))
    return 0 if all(met) else 1


if __name__ == "__main__":
    sys.exit(main())
