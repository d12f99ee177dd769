"""The intake checks against the plain calls beneath them, each ratio to a floor measured in the same
run: ClamAVVirusScanner.scan (INSTREAM) against a raw INSTREAM over a socket in 64 KiB chunks,
UnoserverConverter.convert against UnoClient.convert on the same server, and the character count
of a 50 MB text against reading and decoding it whole."""

from __future__ import annotations

import random
import socket
import struct
import sys
import tempfile
from pathlib import Path

import docx
import openpyxl
from _figures import best_of, report

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "services"))

from clamd_service import ClamdService  # noqa: E402
from unoserver_service import UnoserverService  # noqa: E402

from kavo_ferrant.converter import UnoserverConverter  # noqa: E402
from kavo_ferrant.validator import CharacterCountValidator  # noqa: E402
from kavo_ferrant.validator.model import ValidatorInput  # noqa: E402
from kavo_ferrant.virus_scanner import ClamAVVirusScanner  # noqa: E402

KIB, MIB, MB = 1024, 1024 * 1024, 1_000_000
RAW_CHUNK = 64 * KIB


def show(name: str, figure: str, ours: float, floor: float, target: float, floor_name: str) -> None:
    ratio = ours / floor
    met = report(name, figure, ratio, "<=", target)
    print(f"{name}: {ours:.3f} s, {floor_name} {floor:.3f} s, ratio {ratio:.2f} "
          f"(target <= {target}){'' if met else '  MISSED'}")


def raw_instream(port: int, path: Path) -> bytes:
    with socket.create_connection(("127.0.0.1", port)) as connection, path.open("rb") as source:
        connection.sendall(b"zINSTREAM\0")
        while chunk := source.read(RAW_CHUNK):
            connection.sendall(struct.pack("!L", len(chunk)) + chunk)
        connection.sendall(struct.pack("!L", 0))
        reply = b""
        while not reply.endswith(b"\0"):
            reply += connection.recv(4096)
        return reply


def bench_scanner(folder: Path) -> None:
    rng = random.Random(7)
    files = []
    for number in range(200):
        files.append(folder / f"small-{number}.bin")
        files[-1].write_bytes(rng.randbytes(rng.randint(10 * KIB, MIB)))
    for number in range(5):
        files.append(folder / f"large-{number}.bin")
        files[-1].write_bytes(rng.randbytes(20 * MIB))
    daemon = ClamdService(folder / "clamd", stream_max_length="32M").start()
    try:
        scanner = ClamAVVirusScanner("127.0.0.1", daemon.port, timeout=120)
        ours = best_of(lambda: [scanner.scan(str(path)) for path in files], 3)
        floor = best_of(lambda: [raw_instream(daemon.port, path) for path in files], 3)
    finally:
        daemon.stop()
    show("ClamAVVirusScanner.scan", "instream / raw socket", ours, floor, 1.3, "raw INSTREAM")


def bench_converter(folder: Path) -> None:
    server = UnoserverService(folder / "unoserver").start()
    try:
        sources = legacy_sources(folder, server.port)
        from unoserver.client import UnoClient

        client = UnoClient(server="127.0.0.1", port=str(server.port), host_location="remote")
        targets = {".doc": "docx", ".xls": "xlsx"}
        converters = {
            suffix: UnoserverConverter("127.0.0.1", server.port, target)
            for suffix, target in targets.items()
        }

        def ours() -> None:
            for path in sources:
                converters[path.suffix].convert(str(path), str(folder / "ours"))

        def floor() -> None:
            for path in sources:
                target = targets[path.suffix]
                client.convert(
                    inpath=str(path), outpath=str(folder / f"floor-{path.stem}.{target}"),
                    convert_to=target,
                )

        floor()
        ours_time, floor_time = best_of(ours, 3), best_of(floor, 3)
    finally:
        server.stop()
    show("UnoserverConverter.convert", "convert / UnoClient", ours_time, floor_time, 1.1, "UnoClient")


def legacy_sources(folder: Path, port: int) -> list[Path]:
    """Ten .doc and ten .xls files, made by the same server from python-docx and openpyxl files."""
    made = folder / "legacy"
    to_doc = UnoserverConverter("127.0.0.1", port, "doc")
    to_xls = UnoserverConverter("127.0.0.1", port, "xls")
    sources = []
    for number in range(10):
        document = docx.Document()
        for paragraph in range(40):
            document.add_paragraph(f"Pasal {paragraph + 1} dokumen {number}: " + "isi ayat " * 20)
        document.save(str(folder / f"doc-{number}.docx"))
        sources.append(Path(to_doc.convert(str(folder / f"doc-{number}.docx"), str(made))))
        book = openpyxl.Workbook()
        for row in range(200):
            book.active.append([f"kota {row}", row, row * 1.5, f"catatan {number}"])
        book.save(folder / f"sheet-{number}.xlsx")
        sources.append(Path(to_xls.convert(str(folder / f"sheet-{number}.xlsx"), str(made))))
    return sources


def bench_character_count(folder: Path) -> None:
    path = folder / "text.txt"
    line = "Pasal 1 ayat (2) berlaku — ünïcödé €uro 漢字 text line.\n"
    with path.open("w", encoding="utf-8") as out:
        written = 0
        while written < 50 * MB:
            out.write(line * 1000)
            written += len(line.encode()) * 1000
    validator = CharacterCountValidator(max_character_length=10 * 50 * MB)

    def ours() -> None:
        with ValidatorInput.from_path(str(path)) as item:
            assert validator.validate(item).is_valid

    def floor() -> int:
        with path.open("rb") as file:
            return len(file.read().decode("utf-8"))

    show("CharacterCountValidator", "count / whole decode", best_of(ours, 3), best_of(floor, 3),
         1.2, "read and decode whole")


def main() -> None:
    with tempfile.TemporaryDirectory() as folder:
        for bench in (bench_scanner, bench_converter, bench_character_count):
            work = Path(folder) / bench.__name__
            work.mkdir()
            bench(work)


if __name__ == "__main__":
    main()
