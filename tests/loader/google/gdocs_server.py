"""The local image server of the Google Docs loader tests."""

from __future__ import annotations

import io
import time

from PIL import Image
from standin_http import JsonHandler

PNG = (lambda buffer: (Image.new("RGB", (4, 3), (200, 10, 10)).save(buffer, "PNG"), buffer.getvalue())[1])(io.BytesIO())
LARGE_BODY_BYTES = 4096
SLOW_SECONDS = 2.0


class ImageHandler(JsonHandler):
    """Serves the images of the tests: a PNG, error statuses, a slow answer and long bodies."""

    requested: list[str] = []

    def do_GET(self) -> None:  # noqa: N802 - the base class's name
        self.read_request()
        self.requested.append(self.route)
        if self.route == "/png":
            self.send_bytes(PNG)
        elif self.route == "/large":
            self.send_bytes(b"x" * LARGE_BODY_BYTES)
        elif self.route == "/endless":
            self.send_endless()
        elif self.route == "/slow":
            time.sleep(SLOW_SECONDS)
            self.send_bytes(PNG)
        elif self.route == "/empty":
            self.send_bytes(b"")
        elif self.route == "/500":
            self.reply(500, {"error": "broken"})
        else:
            self.reply(404, {"error": "not found"})

    def send_bytes(self, data: bytes) -> None:
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_endless(self) -> None:
        """A chunked body without a declared length that goes on well past any cap."""
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b"y" * 1024
        try:
            for _ in range(10_000):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass
