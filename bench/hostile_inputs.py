"""Hostile PDFs, text and element lists against the loaders' bounds, and the growth of the passes that run over
every input (secret hiding, the error-chain walk, the page-tree walk and page-object scan, pdfminer's guarded
decoding and operand runs, the lone-surrogate walk), and the cost of the decoding guard on the shared laws.

Memory figures come from a subprocess per load, as the growth of its resident high-water mark past its
imports. Targets: a 408 KB PDF of 400 MB of compressed spaces ends in the pdfminer loaders' own error within
100 MB and 5 s; a file of 1,000,000 empty lines loads to no element within 50 MB; the page validator refuses
100,000 pages stated as one within 2 s; each pass takes under 15 times as long on 10 times the input; the
guarded decoding costs the pdfminer loader at most 3 % of its load time on the ten laws, against the same
load without the guard in the same run; every hostile stream, reference loop and repeated content of
`pdf_shapes` refused or read by each pdfminer loader within 10 s and 600 MB (host and reading worker together);
the reading worker costs the pdfminer loader at most 5 % of its load time on the ten laws, against reading
them in the host in the same run.
"""

from __future__ import annotations

import dataclasses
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
from pdfminer.pdftypes import PDFObjRef

from _figures import best_of, report
from _figures import growth as shared_growth

# The hostile PDF shapes are the tests' own.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
from pdf_shapes import (  # noqa: E402
    HOSTILE_STREAMS,
    write_encoded_stream,
    write_hostile_stream,
    write_predicted_xref_stream,
    write_raw_pdf,
    write_reference_loop,
    write_repeated_contents,
    write_many_pages_stated_as_one,
    write_operand_run,
    write_pages_beyond_the_walk,
    write_space_bomb,
)

from kavo_ferrant.loader.json import JSONElementsLoader  # noqa: E402
from kavo_ferrant.loader.pdf import PDFMinerLoader  # noqa: E402
from kavo_ferrant.loader.pdf import pdf_miner_utils as miner  # noqa: E402
from kavo_ferrant.loader.pdf.pdf_miner_streams import DecodingBudget, check_content_repeats, decoding_budget  # noqa: E402
from kavo_ferrant.utils.pdf_page_tree import reachable_page_count  # noqa: E402
from kavo_ferrant.utils.url_credentials import error_chain, hide_in_error, hide_in_text, hide_password  # noqa: E402
from kavo_ferrant.validator import PageCountValidator  # noqa: E402
from kavo_ferrant.validator.model import ValidatorInput  # noqa: E402

MB = 1_000_000
GUARD_COST_TARGET = 3  # percent of the load time
WORKER_COST_TARGET = 5  # percent of the load time
# pdfminer reads about 50,000 operands a processor second; the operand-run figure gives its input five times that.
OPERAND_SECONDS = 1 / 10_000
PDFMINER_LOADERS = ("PDFMinerLoader", "PDFMinerWordLoader", "PDFPlumberLoader", "TextInjectPDFPlumberLoader")
LAWS = sorted((Path(__file__).resolve().parents[1] / "tests" / "fixtures" / "regulations-uu").glob("*.pdf"))

# What a child process reads of its own memory: a field of /proc/<pid>/status, in bytes.
_STATUS_READER = textwrap.dedent(
    """
    import sys, time
    from pathlib import Path

    def status(field, pid="self"):
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    """
)

_CHILD = _STATUS_READER + textwrap.dedent(
    """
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


_WORKER_CHILD = _STATUS_READER + textwrap.dedent(
    """
    from kavo_ferrant.loader import pdf
    from kavo_ferrant.loader.pdf import pdf_miner_guard

    loader = getattr(pdf, sys.argv[2])()
    loader.load(sys.argv[3])  # the worker server starts once per host process
    Path("/proc/self/clear_refs").write_text("5")
    before = status("VmRSS")
    start = time.perf_counter()
    try:
        outcome = f"{len(loader.load(sys.argv[1]))}-elements"
    except Exception as error:
        outcome = type(error).__name__
    seconds = time.perf_counter() - start
    _, worker_peak_kb = pdf_miner_guard._workers.last_usage()
    print(outcome, seconds, status("VmHWM") - before, worker_peak_kb * 1024)
    """
)


def hostile_files(folder: Path) -> dict[str, Path]:
    files = {case: write_hostile_stream(folder / f"{case}.pdf", case) for case in HOSTILE_STREAMS}
    for place in ("contents", "resources", "font", "kids", "length", "filter"):
        files[f"reference-loop-as-{place}"] = write_reference_loop(folder / f"loop-{place}.pdf", place)
    files["predictor-on-the-xref-stream"] = write_predicted_xref_stream(folder / "xref.pdf", 300_000_000)
    files["1MiB-stream-named-40-times"] = write_repeated_contents(folder / "repeat-40.pdf", b"0 g " * 262_144, 40)
    files["64KiB-text-named-100-times"] = write_repeated_contents(
        folder / "repeat-100.pdf", b"BT /F1 9 Tf (" + b"a" * 65_536 + b") Tj ET", 100
    )
    return files


def worker_bounded_loads(folder: Path) -> bool:
    """Each hostile file with each pdfminer loader in a process of its own, its worker server started: the
    outcome, the time, and the memory growth of the host with the peak of its reading worker."""
    met = True
    warm_up = str(min(LAWS, key=lambda law: law.stat().st_size))
    for case, path in hostile_files(folder).items():
        for loader in PDFMINER_LOADERS:
            finished = subprocess.run([sys.executable, "-c", _WORKER_CHILD, str(path), loader, warm_up],
                                      capture_output=True, text=True, check=True, timeout=600)
            outcome, seconds, host, worker = finished.stdout.split()
            memory = (int(host) + int(worker)) / MB
            print(f"== {loader} on {case} ({path.stat().st_size / 1e3:.1f} KB): {outcome} in {float(seconds):.2f} s, "
                  f"host growth + worker peak {memory:.0f} MB (targets <= 10 s, <= 600 MB)")
            met &= report("hostile_inputs", f"{loader} on {case}: seconds", float(seconds), "<=", 10)
            met &= report("hostile_inputs", f"{loader} on {case}: host growth + worker peak (MB)", memory, "<=", 600)
    return met


def reference_chain(folder: Path) -> Callable[[int], Callable[[], object]]:
    """A page whose `/Contents` reaches its stream through a chain of references to references."""

    def make(links: int) -> Callable[[], object]:
        objects = {number: b"%d 0 R" % (number + 1) for number in range(10, 10 + links)}
        objects[10 + links] = b"<< /Length 34 >>\nstream\nBT /F1 12 Tf 20 200 Td (x) Tj ET\nendstream"
        objects.update({
            1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 10 0 R "
               b"/Resources << /Font << /F1 3 0 R >> >> >>",
        })
        path = str(write_raw_pdf(folder / f"chain-{links}.pdf", objects))
        loader = PDFMinerLoader()
        return lambda: loader._read(path, None)

    return make


def content_array(streams: int) -> Callable[[], object]:
    """The check of a page's `/Contents` that names each of its streams a few times (pdfminer's own reading
    of such an array grows with its square; the worker's processor limit bounds it)."""
    references = [PDFObjRef(None, 10 + number % (streams // 4)) for number in range(streams)]
    budget = DecodingBudget("bench", "bench", 1 << 40, 1 << 40, 1 << 40)
    return lambda: check_content_repeats(references, budget)


def worker_cost() -> bool:
    """The pdfminer loader on the ten laws through its worker, against its reading in the host."""
    loader = PDFMinerLoader()
    loader.load(str(LAWS[0]))  # the server starts once per host process
    totals = law_loads({"host": lambda source: loader._read(source, None), "worker": loader.load})
    in_host, in_worker = totals["host"], totals["worker"]
    cost = 100 * (in_worker - in_host) / in_host
    print(f"== reading worker on the {len(LAWS)} laws: {in_host:.2f} s in the host, {in_worker:.2f} s in the worker, "
          f"{cost:+.1f} % (target <= {WORKER_COST_TARGET} %)")
    return report("hostile_inputs", "reading worker on the ten laws: cost (% of load time)", cost, "<=", WORKER_COST_TARGET)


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


class _RequestFailed(Exception):
    """Prints the URL of the request it keeps, not its arguments."""

    def __init__(self, request: dict[str, str]) -> None:
        super().__init__(request)

    def __str__(self) -> str:
        return f"request to {self.args[0]['url']} failed"


class _AllFailed(ExceptionGroup):
    """A group made from its source and members, whose message names the source."""

    def __new__(cls, source: str, errors: list[Exception]) -> _AllFailed:
        return super().__new__(cls, f"fetching {source} failed", errors)


def printed_texts(count: int) -> Callable[[], object]:
    """Hiding a URL's secrets in a group subclass made from the URL, holding `count` errors that print it from
    an object they keep; the errors are made anew each time, as hiding rewrites them."""
    url = "https://alice:pw-123@host/x?token=t0ken-value"

    def hide() -> None:
        group = _AllFailed(url, [_RequestFailed({"url": url}) for _ in range(count)])
        hide_in_error(group, lambda text: hide_password(text, url))

    return hide


@dataclasses.dataclass(frozen=True)
class _FrozenFetchFailed(Exception):
    """An error whose fields cannot be set."""

    url: str


class _Sealed(ConnectionError):
    """Prints the URL of the request it keeps, and refuses subclasses."""

    def __init__(self, request: dict[str, str]) -> None:
        super().__init__(request)

    def __str__(self) -> str:
        return f"request to {self.args[0]['url']} failed"

    def __init_subclass__(cls, **kwargs: object) -> None:
        raise TypeError("no subclasses")


def unsettable_members(kind: Callable[[str], BaseException]) -> Callable[[int], Callable[[], object]]:
    """Hiding a URL's secrets in a group of `count` errors that hiding cannot rewrite (frozen fields, a class
    that refuses subclasses); the errors are made anew each time, as hiding changes them."""
    url = "https://alice:pw-123@host/x?token=t0ken-value&X-Amz-Signature=s1gnature"

    def make(count: int) -> Callable[[], object]:
        def hide() -> None:
            group = ExceptionGroup(f"fetching {url} failed", [kind(url) for _ in range(count)])
            hide_in_error(group, lambda text: hide_password(text, url))

        return hide

    return make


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
        # The default budget is for a page of a real document, not for one of 200,000 operands.
        loader = PDFMinerLoader(max_reading_seconds=5 + operands * OPERAND_SECONDS)
        return lambda: loader.load(path)

    return make


def law_loads(loads: dict[str, Callable[[str], object]], rounds: int = 3) -> dict[str, float]:
    """The ten laws' load time for each way of loading: each law's best of `rounds` loads, the ways taking
    turns to go first."""
    best = {name: [float("inf")] * len(LAWS) for name in loads}
    for turn in range(rounds):
        for index, law in enumerate(LAWS):
            for name in sorted(loads, reverse=bool(turn % 2)):
                best[name][index] = min(best[name][index], best_of(lambda: loads[name](str(law)), 1))
    return {name: sum(times) for name, times in best.items()}


def guard_cost() -> bool:
    """The pdfminer loader's reading on the ten laws with and without the decoding guard, both in the host."""
    loader = PDFMinerLoader()
    totals = law_loads({
        "without": lambda source: miner.load_text_layer(source, None, loader._extract_container, "bench"),
        "with": lambda source: loader._read(source, None),
    })
    unguarded, guarded = totals["without"], totals["with"]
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
        met &= growth("hide_in_error, a group subclass of 1,000 errors printing a kept URL", printed_texts, 1_000)
        met &= growth("hide_in_error, a group of 1,000 frozen dataclass errors", unsettable_members(_FrozenFetchFailed), 1_000)
        met &= growth(
            "hide_in_error, a group of 1,000 errors whose class refuses subclasses",
            unsettable_members(lambda url: _Sealed({"url": url})),
            1_000,
        )
        met &= growth("page-tree walk (10,000 pages)", page_tree(folder), 10_000)
        met &= growth("page-object scan (2,000 pages outside the tree)", page_objects(folder), 2_000)
        zlib_floor(16)
        for encoding in ("indirect-filter", "wrong-checksum", "flate-runlength", "a85-blanks"):
            met &= growth(f"guarded decoding, {encoding} (16 MiB)", guarded_decoding(folder, encoding), 16)
        met &= growth("operand run (20,000 operands, then a fifth as many operators)", operand_run(folder), 20_000)
        met &= guard_cost()
        met &= worker_cost()
        met &= worker_bounded_loads(folder)
        met &= growth("reference chain (2,000 references to references)", reference_chain(folder), 2_000)
        met &= growth("content array check (100,000 references, each stream named 4 times)", content_array, 100_000)
        met &= growth("lone-surrogate walk (10,000 elements)", surrogates(folder), 10_000)
    print(json.dumps({"met": met}))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
