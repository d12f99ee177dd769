"""pdfminer's decoding within a guarded load: every stage of every stream counted, the same bytes as pdfminer."""

from __future__ import annotations

import json
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
from pdfminer.pdfdocument import PDFDocument
from pdfminer.pdfexceptions import PDFObjectNotFound
from pdfminer.pdfparser import PDFParser
from pdfminer.pdftypes import PDFStream

from pdf_shapes import (
    write_encoded_stream,
    write_hostile_stream,
    write_operand_run,
    write_predicted_stream,
    write_predicted_xref_stream,
    write_reference_loop,
    write_repeated_contents,
)

from kavo_ferrant.loader import pdf
from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.pdf import PDFMinerLoader
from kavo_ferrant.loader.pdf.pdf_miner_streams import DecodingBudget, _pdfminer_decode, decoding_budget

FIXTURES = Path(__file__).resolve().parents[2] / "fixtures"
LOADERS = ("PDFMinerLoader", "PDFMinerWordLoader", "PDFPlumberLoader")
ENCODINGS = ("hex-flate", "a85-flate", "a85-blanks", "flate-runlength", "indirect-filter", "labelled-image", "wrong-checksum")

_CAPPED_LOADS = textwrap.dedent(
    """
    import json, sys, time
    from kavo_ferrant.loader import pdf
    path, settings = sys.argv[1], json.loads(sys.argv[2])
    outcomes = []
    for name in sys.argv[3:]:
        start = time.perf_counter()
        try:
            elements = getattr(pdf, name)(**settings).load(path)
            outcome = [element["text"] for element in elements]
        except Exception as error:
            outcome = f"{type(error).__name__}: {error}"
        outcomes.append({"loader": name, "outcome": outcome, "seconds": time.perf_counter() - start})
    # the peak of this process alone (ru_maxrss carries the parent's over fork)
    peak = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
    print(json.dumps({"outcomes": outcomes, "peak_kb": peak}))
    """
)


def capped_loads(path: Path, settings: dict | None = None, loaders: tuple[str, ...] = LOADERS, timeout: int = 120) -> dict:
    """The loaders' outcomes on `path` in a child process, and the child's peak memory in KB."""
    done = subprocess.run(
        [sys.executable, "-c", _CAPPED_LOADS, str(path), json.dumps(settings or {}), *loaders],
        capture_output=True,
        text=True,
        timeout=timeout,
    )
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


@pytest.mark.parametrize("encoding", [encoding for encoding in ENCODINGS if encoding != "wrong-checksum"])
def test_streams_that_a_name_scan_misses_stop_at_the_stream_budget(tmp_path, encoding):
    path = write_encoded_stream(tmp_path / f"{encoding}.pdf", encoding, 40)
    assert path.stat().st_size < 110_000
    result = capped_loads(path, {"max_stream_bytes": 4 * 1024**2})
    for load in result["outcomes"]:
        assert load["outcome"].startswith("PDFTooLargeError"), load
        assert f"{encoding}.pdf" in load["outcome"] and "the limit of max_stream_bytes" in load["outcome"]
    assert result["peak_kb"] < 250_000


def test_a_runlength_stage_behind_flate_stops_at_the_default_budget_without_a_list_of_ints(tmp_path):
    # 320 MiB of spaces from 5 KB: RunLength multiplies what Flate gives by 64.
    path = write_encoded_stream(tmp_path / "runs.pdf", "flate-runlength", 320)
    assert path.stat().st_size < 110_000
    result = capped_loads(path)
    assert all("the limit of max_stream_bytes" in load["outcome"] for load in result["outcomes"]), result
    assert result["peak_kb"] < 400_000


def test_a_flate_stream_with_a_wrong_checksum_loads_in_linear_time(tmp_path):
    # zlib refuses it; pdfminer's recovery inflated it a byte at a time onto a growing result (minutes).
    path = write_encoded_stream(tmp_path / "checksum.pdf", "wrong-checksum", 24)
    result = capped_loads(path, loaders=("PDFMinerLoader", "PDFPlumberLoader"), timeout=60)
    miner, plumber = result["outcomes"]
    assert miner["outcome"] == ["text before the spaces"] and plumber["outcome"] == []
    refused = capped_loads(path, {"max_stream_bytes": 4 * 1024**2}, loaders=("PDFMinerLoader",))
    assert "the limit of max_stream_bytes" in refused["outcomes"][0]["outcome"]


def test_predictors_stop_at_a_budget_of_their_own(tmp_path):
    path = write_predicted_stream(tmp_path / "rows.pdf", 16)
    assert path.stat().st_size < 110_000
    result = capped_loads(path, timeout=60)
    for load in result["outcomes"]:
        assert "rows.pdf" in load["outcome"] and "the limit of max_predictor_bytes" in load["outcome"], load
    small = write_predicted_stream(tmp_path / "few-rows.pdf", 0.05)
    assert PDFMinerLoader().load(str(small))[0]["text"] == "text before the rows"


def test_a_long_operand_run_costs_no_copy_at_every_operator(tmp_path):
    # 300,000 operands without an operator, then 60,000 operators: pdfminer copied the run at each of them.
    # Read linearly, the page still takes pdfminer about ten processor seconds, past the default first page.
    path = write_operand_run(tmp_path / "operands.pdf", 300_000, 60_000)
    result = capped_loads(path, {"max_reading_seconds": 60}, loaders=("PDFMinerLoader",), timeout=90)
    assert result["outcomes"][0]["outcome"] == ["text before the operands", "text after the operands"]


def _same_as_pdfminer(path: Path) -> list[int]:
    """The streams of the file that the guarded decoding reads differently from pdfminer."""
    differing = []
    with path.open("rb") as file, decoding_budget(DecodingBudget(str(path), "test", 1 << 40, 1 << 40, 1 << 40)):
        document = PDFDocument(PDFParser(file))
        for objid in {objid for xref in document.xrefs for objid in xref.get_objids()}:
            try:
                found = document.getobj(objid)
            except PDFObjectNotFound:  # a hole in a hand-written table
                continue
            if not isinstance(found, PDFStream) or found.rawdata is None or found.get("Subtype") is not None:
                continue
            ours, theirs = (PDFStream(found.attrs, found.rawdata, found.decipher) for _ in range(2))
            for stream in (ours, theirs):
                stream.set_objid(found.objid, found.genno)
            ours.decode()
            _pdfminer_decode(theirs)
            if ours.data != theirs.data:
                differing.append(objid)
    return differing


@pytest.mark.parametrize("encoding", ENCODINGS)
def test_the_guarded_decoding_gives_pdfminers_bytes(tmp_path, encoding):
    assert _same_as_pdfminer(write_encoded_stream(tmp_path / "small.pdf", encoding, 0.5)) == []


@pytest.mark.parametrize("name", ["regulations-uu/uu-1-2016.pdf", "regulations-uu/uu-16-1965.pdf"])
def test_the_guarded_decoding_gives_pdfminers_bytes_on_real_laws(name):
    assert _same_as_pdfminer(FIXTURES / name) == []


def test_pdfminer_outside_a_guarded_load_decodes_as_it_always_does(tmp_path):
    path = write_encoded_stream(tmp_path / "spaces.pdf", "hex-flate", 6)
    with pytest.raises(PDFTooLargeError):
        PDFMinerLoader(max_stream_bytes=4 * 1024**2).load(str(path))
    with path.open("rb") as file:
        content = PDFDocument(PDFParser(file)).getobj(5)
        assert len(content.get_data()) > 6 * 1024**2


def test_a_refusal_that_pdfminer_catches_still_ends_the_load(tmp_path):
    spaces = write_encoded_stream(tmp_path / "spaces.pdf", "indirect-filter", 6)
    small = write_encoded_stream(tmp_path / "small.pdf", "indirect-filter", 0.01)
    loader = PDFMinerLoader(max_stream_bytes=4 * 1024**2)
    with pytest.raises(PDFTooLargeError, match=r"spaces\.pdf.*max_stream_bytes"):
        with loader._reading(str(spaces)), spaces.open("rb") as file, small.open("rb") as other:
            try:
                PDFDocument(PDFParser(file)).getobj(5).get_data()
            except PDFTooLargeError:
                pass  # as a library that reads on behind any error would
            # nothing more is decoded once the file is refused
            with pytest.raises(PDFTooLargeError):
                PDFDocument(PDFParser(other)).getobj(5).get_data()


PLACES = ("contents", "resources", "font", "kids", "length", "filter")
CHEAP_REFUSALS = [
    *(pytest.param(lambda path, place=place: write_reference_loop(path, place), UnreadablePDFError,
                   "a reference loop at object 7", id=f"reference-loop-as-{place}") for place in PLACES),
    pytest.param(lambda path: write_hostile_stream(path, "png-predictor-300M-columns"), UnreadablePDFError,
                 "rows of object 5 are 300000001 bytes wide, wider than the 5 bytes", id="predictor-300M-columns"),
    pytest.param(lambda path: write_hostile_stream(path, "png-predictor-500M-columns"), UnreadablePDFError,
                 "rows of object 5 are 500000001 bytes wide", id="predictor-500M-columns"),
    pytest.param(lambda path: write_predicted_xref_stream(path, 300_000_000), UnreadablePDFError,
                 "predictor rows of a stream without an object number are 300000001 bytes wide", id="predictor-on-the-xref-stream"),
    pytest.param(lambda path: write_hostile_stream(path, "bad-predictor-byte"), UnreadablePDFError,
                 r"object 5 cannot be decoded \(PDFValueError: Unsupported predictor value: 9\)", id="bad-predictor-byte"),
    pytest.param(lambda path: write_hostile_stream(path, "fax-1G-columns"), PDFTooLargeError,
                 "fax rows of object 5 are 1000000000 pixels wide.*max_stream_bytes", id="fax-1G-columns"),
    pytest.param(lambda path: write_repeated_contents(path, b"0 g " * 262_144, 40), UnreadablePDFError,
                 "names its content stream 5 more than 4 times", id="1MiB-stream-named-40-times"),
    pytest.param(lambda path: write_repeated_contents(path, b"BT /F1 9 Tf (" + b"a" * 65_536 + b") Tj ET", 100), UnreadablePDFError,
                 "names its content stream 5 more than 4 times", id="64KiB-text-named-100-times"),
]


@pytest.mark.parametrize("loader_class", ["PDFMinerLoader", "PDFMinerWordLoader", "PDFPlumberLoader", "TextInjectPDFPlumberLoader"])
@pytest.mark.parametrize(("write", "error", "message"), CHEAP_REFUSALS)
def test_plain_faults_are_refused_before_they_cost_anything(tmp_path, loader_class, write, error, message):
    path = write(tmp_path / "hostile.pdf")
    with pytest.raises(error, match=rf"hostile\.pdf.*{message}"):
        getattr(pdf, loader_class)().load(str(path))


# What pdfminer spends minutes or gigabytes on; each loader meets some of them.
LIMITED = [
    ("fax-1M-columns-64-rows", "PDFMinerLoader"),
    ("fax-200k-columns-of-ones", "PDFMinerWordLoader"),
    ("inline-image-32M", "PDFPlumberLoader"),
    ("inline-image-E-2M", "TextInjectPDFPlumberLoader"),
    ("name-32M", "PDFMinerLoader"),
    ("hex-string-16M", "PDFMinerWordLoader"),
    ("open-arrays-16M", "PDFPlumberLoader"),
    ("one-Tj-2M", "TextInjectPDFPlumberLoader"),
]


@pytest.mark.parametrize(("case", "loader_class"), LIMITED, ids=[case for case, _ in LIMITED])
def test_what_pdfminer_cannot_bound_ends_at_the_workers_limit(tmp_path, case, loader_class):
    path = write_hostile_stream(tmp_path / "hostile.pdf", case)
    assert path.stat().st_size < 35_000
    with pytest.raises(PDFTooLargeError, match=r"hostile\.pdf.*the limit of max_reading_(seconds|memory_bytes)"):
        getattr(pdf, loader_class)(max_reading_seconds=2).load(str(path))


def test_4_mib_of_saved_states_read(tmp_path):
    path = write_hostile_stream(tmp_path / "states.pdf", "q-4M")
    assert texts_of(PDFMinerLoader().load(str(path))) == ["text before the hostile stream"]


@pytest.mark.parametrize(
    "write",
    [
        pytest.param(lambda path: write_encoded_stream(path, "flate-flate-short-params", 0), id="parameters-shorter-than-filters"),
        pytest.param(lambda path: write_encoded_stream(path, "a85-form-feed", 0), id="ascii85-with-a-form-feed"),
    ],
)
@pytest.mark.parametrize("loader_class", ["PDFMinerLoader", "PDFMinerWordLoader"])
def test_readable_streams_read(tmp_path, write, loader_class):
    path = write(tmp_path / "readable.pdf")
    words = " ".join(texts_of(getattr(pdf, loader_class)().load(str(path))))
    assert words.split() == ["text", "before", "the", "spaces"]


def texts_of(elements: list[dict]) -> list[str]:
    return [element["text"] for element in elements]
