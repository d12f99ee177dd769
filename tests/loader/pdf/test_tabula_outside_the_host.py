"""tabula's Java runtime runs outside the host: under the host's address-space limit it neither ends the host,
prints into its output nor leaves a crash report in its folder, and its Java errors are the loader's own."""

from __future__ import annotations

import json
import subprocess
import sys
import textwrap
import zlib
from pathlib import Path

import pymupdf
import pytest

from pdf_shapes import write_raw_pdf

from kavo_ferrant.loader.exceptions import EncryptedFileError, PDFTooLargeError
from kavo_ferrant.loader.pdf import TabulaLoader

ROWS = [["Item", "Q1", "Q2"], ["Rent", "10", "11"], ["Food", "4", "5"]]
XS, YS = [72, 192, 312, 432], [100, 120, 140, 160]


def write_ruled_table(path: Path, **save_options: object) -> Path:
    document = pymupdf.open()
    page = document.new_page()
    for x in XS:
        page.draw_line((x, YS[0]), (x, YS[-1]))
    for y in YS:
        page.draw_line((XS[0], y), (XS[-1], y))
    for r, row in enumerate(ROWS):
        for c, text in enumerate(row):
            page.insert_text((XS[c] + 3, YS[r] + 14), text)
    document.save(path, **save_options)
    return path


def write_without_a_page_tree(path: Path) -> Path:
    return write_raw_pdf(path, {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"(no page tree)"})


# The host holds part of its address space, as a host with its own models or caches loaded does; a
# runtime started in it could not reserve its heap.
CAPPED_HOST = textwrap.dedent(
    """
    import json, mmap, resource, sys
    resource.setrlimit(resource.RLIMIT_AS, (4 * 1024**3, 4 * 1024**3))
    held = int(sys.argv[1]) and mmap.mmap(-1, int(sys.argv[1]) * 1024**2, prot=mmap.PROT_READ)
    from kavo_ferrant.loader.pdf import TabulaLoader
    answers = []
    for path in sys.argv[2:]:
        try:
            answers.append([table["metadata"]["raw_table"] for table in TabulaLoader().load(path)])
        except Exception as error:
            answers.append(f"{type(error).__name__}: {error}")
    sys.stderr.write(json.dumps(answers))
    """
)


@pytest.mark.parametrize("held_megabytes", [0, 2500], ids=["host-holding-nothing", "host-holding-2.5-GB"])
def test_under_a_4_gb_address_space_limit_tabula_reads_and_fails_outside_the_host(tmp_path, held_megabytes):
    good = write_ruled_table(tmp_path / "good.pdf")
    damaged = write_without_a_page_tree(tmp_path / "damaged.pdf")
    host_folder = tmp_path / "host"
    host_folder.mkdir()
    done = subprocess.run(
        [sys.executable, "-c", CAPPED_HOST, str(held_megabytes), str(good), str(damaged)],
        cwd=host_folder,
        capture_output=True,
        timeout=300,
    )
    assert (done.returncode, done.stdout) == (0, b""), done.stderr
    good_answer, damaged_answer = json.loads(done.stderr)
    assert good_answer == [ROWS]
    assert damaged_answer.startswith(
        f"UnreadablePDFError: Cannot read {str(damaged)!r}: tabula's reading of it failed (java.io.IOException: "
    )
    assert list(host_folder.iterdir()) == []


def without_key_length(path: Path) -> Path:
    """The file's encryption without its `/Length`, the crypt filter alone saying AESV2."""
    data = path.read_bytes()
    assert data.count(b"/Length 128/") == 1
    path.write_bytes(data.replace(b"/Length 128/", b"            /"))
    return path


def test_a_file_encrypted_with_an_empty_user_password_and_no_key_length_reads(tmp_path):
    path = without_key_length(
        write_ruled_table(tmp_path / "aes.pdf", encryption=pymupdf.PDF_ENCRYPT_AES_128, owner_pw="owner", use_objstms=0)
    )
    with pymupdf.open(path) as document:
        assert not document.needs_pass and "AES" in document.metadata["encryption"]
    assert [table["metadata"]["raw_table"] for table in TabulaLoader().load(str(path))] == [ROWS]


def test_a_file_locked_by_its_user_password_stays_locked(tmp_path):
    path = write_ruled_table(tmp_path / "locked.pdf", encryption=pymupdf.PDF_ENCRYPT_AES_128, user_pw="user", owner_pw="owner")
    with pytest.raises(EncryptedFileError, match=r"locked\.pdf' is encrypted or password-protected"):
        TabulaLoader().load(str(path))


def write_huge_monochrome_page(path: Path, side: int = 100_000) -> Path:
    """A page covered by a blank picture of one bit a pixel, `side` pixels square: 1.2 MB that a reader
    decoding it whole holds as 1.25 GB."""
    deflater = zlib.compressobj(9)
    row = bytes(side // 8)
    data = b"".join(deflater.compress(row) for _ in range(side)) + deflater.flush()
    picture = (
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 "
        b"/Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (side, side, len(data), data)
    )
    content = b"q 500 0 0 500 0 0 cm /Im0 Do Q"
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 500] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>"
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 3: page}
    objects.update({4: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content), 5: picture})
    return write_raw_pdf(path, objects)


def test_a_page_past_the_runtimes_heap_is_too_large_naming_the_file(tmp_path):
    path = write_huge_monochrome_page(tmp_path / "scan.pdf")
    with pytest.raises(PDFTooLargeError, match=r"scan\.pdf': tabula needed more than the 1073741824 bytes of its Java heap on page 1 \(java\.lang\.OutOfMemoryError"):
        TabulaLoader().load(str(path))
