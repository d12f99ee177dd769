"""Hostile PDFs, text and element lists against the loaders' bounds, and the growth of the passes that run over
every input (secret hiding, the error-chain walk, the page-tree walk and page-object scan, pdfminer's guarded
decoding and operand runs, the lone-surrogate walk), and the cost of the decoding guard on the shared laws.

Memory figures come from a subprocess per load, as the growth of its resident high-water mark past its
imports. Targets: a 408 KB PDF of 400 MB of compressed spaces ends in the pdfminer loaders' own error within
100 MB and 5 s; a file of 1,000,000 empty lines loads to no element within 50 MB; the page validator refuses
100,000 pages stated as one within 2 s; each pass takes under 15 times as long on 10 times the input; the
guarded decoding costs the pdfminer loader at most 3 % of its load time on the ten laws, against the same
load without the guard in the same run.
"""

from __future__ import annotations

import json
import logging
import subprocess
import sys
import tempfile
import textwrap
import time
import zlib
from collections.abc import Callable
from pathlib import Path

import pymupdf
from pdfminer.pdfdocument import PDFDocument
from pdfminer.pdfparser import PDFParser

from _figures import best_of, report
from _figures import growth as shared_growth

# The hostile PDF shapes are the tests' own.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
from pdf_shapes import (  # noqa: E402
    write_encoded_stream,
    write_many_pages_stated_as_one,
    write_operand_run,
    write_pages_beyond_the_walk,
    write_space_bomb,
)

from kavo_ferrant.loader.json import JSONElementsLoader  # noqa: E402
from kavo_ferrant.loader.pdf import PDFMinerLoader  # noqa: E402
from kavo_ferrant.loader.pdf import pdf_miner_utils as miner  # noqa: E402
from kavo_ferrant.loader.pdf.pdf_miner_streams import DecodingBudget, decoding_budget  # noqa: E402
from kavo_ferrant.utils.pdf_page_tree import reachable_page_count  # noqa: E402
from kavo_ferrant.utils.url_credentials import error_chain, hide_in_error, hide_in_text, hide_password  # noqa: E402
from kavo_ferrant.validator import PageCountValidator  # noqa: E402
from kavo_ferrant.validator.model import ValidatorInput  # noqa: E402

MB = 1_000_000
GUARD_COST_TARGET = 3  # percent of the load time
LAWS = sorted((Path(__file__).resolve().parents[1] / "tests" / "fixtures" / "regulations-uu").glob("*.pdf"))

_CHILD = textwrap.dedent(
    """
    import sys, time
    from pathlib import Path

    def status(field):
        for line in Path("/proc/self/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

    module, name = sys.argv[2].rsplit(".", 1)
    loader = getattr(__import__(module, fromlist=[name]), name)()
    Path("/proc/self/clear_refs").write_text("5")
    before = status("VmRSS")
    start = time.perf_counter()
    try:
        outcome = f"{len(loader.load(sys.argv[1]))}-elements"
    except Exception as error:
        outcome = type(error).__name__
    print(outcome, time.perf_counter() - start, status("VmHWM") - before)
    """
)


def child_load(loader: str, path: Path) -> tuple[str, float, int]:
    finished = subprocess.run(
        [sys.executable, "-c", _CHILD, str(path), loader], capture_output=True, text=True, check=True, timeout=1800
    )
    outcome, seconds, growth = finished.stdout.split()
    return outcome, float(seconds), int(growth)


def bounded_loads(folder: Path) -> bool:
    bomb = write_space_bomb(folder / "spaces.pdf", 400)
    empty_lines = folder / "empty.txt"
    empty_lines.write_bytes(b"\n" * 1_000_000)
    met = True
    for loader, path, expected in (
        ("kavo_ferrant.loader.pdf.PDFMinerLoader", bomb, "PDFTooLargeError"),
        ("kavo_ferrant.loader.pdf.PDFPlumberLoader", bomb, "PDFTooLargeError"),
        ("kavo_ferrant.loader.txt.TXTLoader", empty_lines, "0-elements"),
    ):
        outcome, seconds, growth = child_load(loader, path)
        memory_target = 100 * MB if path is bomb else 50 * MB
        name = loader.rsplit(".", 1)[1]
        print(f"== {name} on {path.name} ({path.stat().st_size / 1e3:.0f} KB): {outcome} in {seconds:.2f} s, "
              f"peak growth {growth / MB:.0f} MB (target {expected}, <= {memory_target / MB:.0f} MB)")
        met &= report("hostile_inputs", f"{name} on {path.name}: expected outcome", float(outcome == expected), ">=", 1)
        met &= report("hostile_inputs", f"{name} on {path.name}: peak growth (MB)", growth / MB, "<=", memory_target / MB)
        if path is bomb:
            met &= report("hostile_inputs", f"{name} on {path.name}: seconds", seconds, "<=", 5)
    return met


def page_validator(folder: Path) -> bool:
    path = write_many_pages_stated_as_one(folder / "stated-as-one.pdf", 100_000)
    with ValidatorInput.from_path(str(path)) as item:
        start = time.perf_counter()
        result = PageCountValidator().validate(item)
        seconds = time.perf_counter() - start
    print(f"== PageCountValidator on 100,000 pages stated as one: valid={result.is_valid} in {seconds:.2f} s")
    return report("hostile_inputs", "page validator refuses 100,000 pages stated as one", float(not result.is_valid), ">=", 1) & report(
        "hostile_inputs", "page validator on 100,000 pages stated as one: seconds", seconds, "<=", 2
    )


def growth(name: str, make: Callable[[int], Callable[[], object]], size: int) -> bool:
    return shared_growth("hostile_inputs", name, make, size)


def text_of(unit: str) -> Callable[[int], Callable[[], object]]:
    def make(size: int) -> Callable[[], object]:
        text = unit * (size // len(unit))
        return lambda: hide_in_text(text)

    return make


def chained_errors(count: int) -> Callable[[], object]:
    error: BaseException | None = None
    for number in range(count):
        newer = ValueError(f"step {number}")
        newer.__context__ = error
        error = newer
    group = ExceptionGroup("many", [error])
    return lambda: error_chain(group)


def hidden_fields(count: int) -> Callable[[], object]:
    """Hiding a URL's secrets in a group of `count` chained errors whose fields (a command, notes, a group's own
    message) hold the URL; the errors are made anew each time, as hiding rewrites them."""
    url = "https://alice:pw-123@host/x?token=t0ken-value"

    def hide() -> None:
        error: BaseException | None = None
        for number in range(count):
            newer = subprocess.CalledProcessError(number, ("curl", url))
            newer.add_note(f"retry {number} of {url}")
            newer.__context__ = error
            error = newer
        hide_in_error(ExceptionGroup(f"fetching {url}", [error]), lambda text: hide_password(text, url))

    return hide


def spelled_secrets(size: int) -> Callable[[], object]:
    url = "https://alice:p%2Fa%2Bss%20w%C3%B6rd@host/x"
    unit = "p&#47;a+ss w&ouml;rd, p\\u002Fa p\\/a+ss+w "
    text = unit * (size // len(unit))
    return lambda: hide_password(text, url)


def page_tree(folder: Path) -> Callable[[int], Callable[[], object]]:
    def make(pages: int) -> Callable[[], object]:
        document = pymupdf.open(write_many_pages_stated_as_one(folder / f"pages-{pages}.pdf", pages))
        return lambda: reachable_page_count(document)

    return make


def page_objects(folder: Path) -> Callable[[int], Callable[[], object]]:
    def make(pages: int) -> Callable[[], object]:
        document = pymupdf.open(write_pages_beyond_the_walk(folder / f"orphans-{pages}.pdf", pages, "outside-the-tree"))
        return lambda: reachable_page_count(document)

    return make


def guarded_decoding(folder: Path, encoding: str) -> Callable[[int], Callable[[], object]]:
    """The content stream of a page in `encoding`, decoded by pdfminer within an unbounded budget."""

    def make(megabytes: int) -> Callable[[], object]:
        path = write_encoded_stream(folder / f"{encoding}-{megabytes}.pdf", encoding, megabytes)

        def decode() -> object:
            with path.open("rb") as file, decoding_budget(DecodingBudget(str(path), "bench", 1 << 40, 1 << 40, 1 << 40)):
                return PDFDocument(PDFParser(file)).getobj(5).get_data()

        return decode

    return make


def zlib_floor(megabytes: int) -> None:
    """zlib's own growth on the same spaces, for the guarded decoding's figures: past the caches, memory
    alone makes 10 x the output cost more than 10 x the time."""
    small, large = (zlib.compress(b" " * (factor * megabytes * 1024**2)) for factor in (1, 10))
    ratio = best_of(lambda: zlib.decompress(large), 5) / best_of(lambda: zlib.decompress(small), 5)
    print(f"== floor: zlib alone on {megabytes} MiB of spaces and 10 x as many: {ratio:.1f} x")


def operand_run(folder: Path) -> Callable[[int], Callable[[], object]]:
    def make(operands: int) -> Callable[[], object]:
        path = str(write_operand_run(folder / f"operands-{operands}.pdf", operands, operands // 5))
        return lambda: PDFMinerLoader().load(path)

    return make


def guard_cost(rounds: int = 3) -> bool:
    """The pdfminer loader on the ten laws with and without the decoding guard: each law's best of `rounds`
    loads, the two taking turns to go first."""
    loader = PDFMinerLoader()
    loads: dict[str, Callable[[str], object]] = {
        "without": lambda source: miner.load_text_layer(source, None, loader._extract_container, "bench"),
        "with": loader.load,
    }
    best = {name: [float("inf")] * len(LAWS) for name in loads}
    for turn in range(rounds):
        for index, law in enumerate(LAWS):
            for name in sorted(loads, reverse=bool(turn % 2)):
                seconds = best_of(lambda: loads[name](str(law)), 1)
                best[name][index] = min(best[name][index], seconds)
    unguarded, guarded = sum(best["without"]), sum(best["with"])
    cost = 100 * (guarded - unguarded) / unguarded
    print(f"== decoding guard on the {len(LAWS)} laws: {unguarded:.2f} s without, {guarded:.2f} s with, "
          f"{cost:+.1f} % (target <= {GUARD_COST_TARGET} %)")
    return report("hostile_inputs", "decoding guard on the ten laws: cost (% of load time)", cost, "<=", GUARD_COST_TARGET)


def surrogates(folder: Path) -> Callable[[int], Callable[[], object]]:
    # One warning a load is the point, not its text.
    logging.getLogger("kavo_ferrant.loader.json.json_elements_loader").setLevel(logging.ERROR)

    def make(elements: int) -> Callable[[], object]:
        path = folder / f"elements-{elements}.json"
        element = r'{"text": "Pasal \ud800 %d", "metadata": {"source": "a.pdf", "source_type": "pdf", "loaded_datetime": "t", "page_number": 1}}'
        path.write_text("[" + ",".join(element % n for n in range(elements)) + "]", encoding="utf-8")
        return lambda: JSONElementsLoader().load(str(path))

    return make


def main() -> int:
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        met = bounded_loads(folder)
        met &= page_validator(folder)
        met &= growth("hide_in_text, 'color:red;' runs (80 KB)", text_of("color:red;"), 80_000)
        met &= growth("hide_in_text, minified object (108 KB)", text_of('{a:1,b:"x",c:[1,2],d:{e:null}},'), 108_000)
        met &= growth("hide_in_text, 'a;' runs (80 KB)", text_of("a;"), 80_000)
        met &= growth("hide_in_text, bare passwords of 5,000 characters (80 KB)", text_of("u:" + "p" * 5_000 + "@h "), 80_000)
        met &= growth("hide_in_text, 'x:y@' runs (80 KB)", text_of("x:y@"), 80_000)
        met &= growth("hide_in_text, 'Authorization: Basic ' runs (80 KB)", text_of("Authorization: Basic "), 80_000)
        met &= growth("hide_password, escaped and HTML spellings (80 KB)", spelled_secrets, 80_000)
        met &= growth("error chain walk (10,000 chained errors in a group)", chained_errors, 10_000)
        met &= growth("hide_in_error, fields of 1,000 chained errors in a group", hidden_fields, 1_000)
        met &= growth("page-tree walk (10,000 pages)", page_tree(folder), 10_000)
        met &= growth("page-object scan (2,000 pages outside the tree)", page_objects(folder), 2_000)
        zlib_floor(16)
        for encoding in ("indirect-filter", "wrong-checksum", "flate-runlength", "a85-blanks"):
            met &= growth(f"guarded decoding, {encoding} (16 MiB)", guarded_decoding(folder, encoding), 16)
        met &= growth("operand run (20,000 operands, then a fifth as many operators)", operand_run(folder), 20_000)
        met &= guard_cost()
        met &= growth("lone-surrogate walk (10,000 elements)", surrogates(folder), 10_000)
    print(json.dumps({"met": met}))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
