"""Audio helpers: recognise an audio file by its leading bytes and read it."""

from __future__ import annotations

__all__ = ["get_audio_from_file_path"]

_HEADER_SIZE = 64


def _is_audio_header(header: bytes) -> bool:
    if header[:4] == b"RIFF" and header[8:12] == b"WAVE":
        return True
    if header[:4] in (b"fLaC", b"FORM") or header[:3] == b"ID3":
        return True
    if header[:4] == b"OggS":
        return b"OpusHead" in header or b"\x01vorbis" in header or b"\x7fFLAC" in header
    if header[4:8] == b"ftyp":
        return header[8:11] in (b"M4A", b"M4B")
    # An MPEG audio frame: eleven sync bits, then a layer other than "reserved".
    return len(header) >= 2 and header[0] == 0xFF and (header[1] & 0xE0) == 0xE0 and (header[1] & 0x06) != 0


def get_audio_from_file_path(file_path: str) -> bytes | None:
    """The file's bytes when it holds audio, else None; the file's own OSError propagates."""
    with open(file_path, "rb") as file:
        header = file.read(_HEADER_SIZE)
        if not _is_audio_header(header):
            return None
        return header + file.read()
