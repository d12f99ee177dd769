"""A local stand-in for an OpenAI-compatible embeddings service (``POST /v1/embeddings``).

It checks the bearer key it was started with, answers every input with a vector derived from the
text's SHA-256, and counts the requests. Tests can make the next requests fail
(``POST /_standin/fail {"status": 500, "times": 1}``) or answer with one embedding too few
(``{"drop_one": true}``). Run it alone with ``python services/embeddings_standin.py KEY [port]``.
"""

from __future__ import annotations

import hashlib
import sys
from typing import Any

from standin_http import JsonHandler, StandinServer

DIMENSIONS = 8


class EmbeddingsStandin(StandinServer):
    def __init__(self, api_key: str, port: int = 0) -> None:
        super().__init__(EmbeddingsHandler, port)
        self.api_key = api_key
        self.requests: list[dict[str, Any]] = []
        self.pending_faults: list[dict[str, Any]] = []


class EmbeddingsHandler(JsonHandler):
    server: EmbeddingsStandin

    def do_POST(self) -> None:  # noqa: N802 - the base class's naming
        self.read_request()
        with self.server.lock:
            status, payload = self.dispatch()
        self.reply(status, payload)

    def dispatch(self) -> tuple[int, Any]:
        if self.route == "/_standin/fail":
            body = self.json_body()
            self.server.pending_faults += [body] * int(body.get("times", 1))
            return 200, {"acknowledged": True}
        if self.route != "/v1/embeddings":
            return 404, {"error": {"message": f"no route {self.route}", "type": "invalid_request_error"}}
        if self.headers.get("Authorization") != f"Bearer {self.server.api_key}":
            return 401, {"error": {"message": "Incorrect API key provided.", "type": "invalid_request_error"}}
        body = self.json_body()
        self.server.requests.append(body)
        fault = self.server.pending_faults.pop(0) if self.server.pending_faults else {}
        if "status" in fault:
            return int(fault["status"]), {"error": {"message": "injected failure", "type": "server_error"}}
        inputs = body["input"] if isinstance(body["input"], list) else [body["input"]]
        data = [{"object": "embedding", "index": i, "embedding": _vector(text)} for i, text in enumerate(inputs)]
        if fault.get("drop_one"):
            data = data[:-1]
        return 200, {"object": "list", "data": data, "model": body.get("model"), "usage": {"prompt_tokens": 0}}


def _vector(text: str) -> list[float]:
    digest = hashlib.sha256(text.encode()).digest()
    return [digest[i] / 255.0 for i in range(DIMENSIONS)]


if __name__ == "__main__":
    server = EmbeddingsStandin(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    print(f"embeddings stand-in at {server.url}/v1", flush=True)
    server.serve_forever()
