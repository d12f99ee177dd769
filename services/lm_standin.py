"""A local stand-in for an OpenAI-compatible chat-completions service (``POST /v1/chat/completions``).

Each model has its own bearer key. Scripted rules, matched in order on the model and on a text
that the request's messages must contain, answer with a text, a JSON object, an error status or a
delay, as often as ``times`` allows (None: always); a request that no rule matches fails with 422. The server records every request (model,
system and user texts, images, hyperparameters, the key used), counts the requests in flight and
the most at once, and can add a fixed latency to every answer or hold the answers back until a
number of requests are in flight together.

In-process, tests call ``add_rule``, ``set_latency``, ``hold_answers_until`` and read ``requests``; run as a separate
process (``python services/lm_standin.py KEYS_JSON [port]``) the same controls are
``POST /_standin/rules``, ``/_standin/latency``, ``/_standin/reset`` and ``GET /_standin/stats``.
"""

from __future__ import annotations

import json
import sys
import threading
import time
import uuid
from dataclasses import dataclass, field
from typing import Any

from standin_http import JsonHandler, StandinServer

COMPLETIONS_ROUTE = "/v1/chat/completions"


@dataclass
class Rule:
    """An answer for requests to ``model`` (None: any) whose messages contain ``contains``.

    ``contains`` is one text or a list of texts that must all be there.
    """

    model: str | None = None
    contains: str | list[str] | None = None
    text: str | None = None
    json: Any = None
    echo: str | None = None
    status: int | None = None
    delay: float = 0.0
    times: int | None = None

    def matches(self, model: str, texts: str) -> bool:
        return (
            self.times != 0
            and (self.model is None or self.model == model)
            and (self.contains is None or all(text in texts for text in _texts(self.contains)))
        )

    def content(self, user_text: str) -> str:
        if self.json is not None:
            return json.dumps(self.json)
        if self.echo is not None:
            return self.echo + user_text
        return self.text or ""


@dataclass
class Recorded:
    model: str
    system: str
    user: str
    images: list[str]
    hyperparameters: dict[str, Any]
    key: str | None
    response_format: Any = None
    rule: Rule | None = field(default=None, repr=False)


class LMStandin(StandinServer):
    def __init__(self, model_keys: dict[str, str], port: int = 0, latency: float = 0.0) -> None:
        super().__init__(LMHandler, port)
        self.model_keys = dict(model_keys)
        self.latency = latency
        self.rules: list[Rule] = []
        self.requests: list[Recorded] = []
        self.in_flight = 0
        self.most_in_flight = 0
        self._gate_size = 0
        self._gate_timeout = 0.0
        self._gate_open = threading.Event()

    def add_rule(self, **fields: Any) -> Rule:
        rule = Rule(**fields)
        with self.lock:
            self.rules.append(rule)
        return rule

    def set_latency(self, seconds: float) -> None:
        self.latency = seconds

    def hold_answers_until(self, in_flight: int, timeout: float = 10.0) -> None:
        """Hold every answer back until ``in_flight`` requests are served at once, then let all go.

        Shows concurrency without relying on the machine's speed. When the count is not reached
        within ``timeout`` seconds the gate opens anyway, and ``most_in_flight`` tells how many
        came together.
        """
        with self.lock:
            self._gate_size = in_flight
            self._gate_timeout = timeout
            self._gate_open = threading.Event()

    def _count_in(self) -> None:
        with self.lock:
            self.in_flight += 1
            self.most_in_flight = max(self.most_in_flight, self.in_flight)
            if self.in_flight >= self._gate_size:
                self._gate_open.set()

    def _wait_at_gate(self) -> None:
        with self.lock:
            gate, timeout = self._gate_open, self._gate_timeout
        if not gate.wait(timeout):
            gate.set()

    def reset(self, drain_seconds: float = 5.0) -> None:
        """Wait for requests still in flight, then forget the rules, the requests and the peak."""
        deadline = time.monotonic() + drain_seconds
        while self.in_flight and time.monotonic() < deadline:
            time.sleep(0.01)
        with self.lock:
            self.rules.clear()
            self.requests.clear()
            self.most_in_flight = self.in_flight
            self.latency = 0.0
            self._gate_size = 0
            self._gate_open.set()

    def handle_error(self, request: Any, client_address: Any) -> None:
        # A client that gave up (a time-out test) closes its end before the answer is written.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)

    def stats(self) -> dict[str, Any]:
        with self.lock:
            return {"requests": len(self.requests), "in_flight": self.in_flight, "most_in_flight": self.most_in_flight}


class LMHandler(JsonHandler):
    server: LMStandin
    # Keep-alive: clients reuse their connections instead of opening one per request; without
    # Nagle's delay, the body written after the headers goes out at once.
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def do_GET(self) -> None:  # noqa: N802 - the base class's naming
        self.read_request()
        if self.route == "/_standin/stats":
            self.reply(200, self.server.stats())
        else:
            self.reply(404, _error(f"no route {self.route}"))

    def do_POST(self) -> None:  # noqa: N802
        self.read_request()
        if self.route.startswith("/_standin/"):
            self.reply(*self.control())
            return
        if self.route != COMPLETIONS_ROUTE:
            self.reply(404, _error(f"no route {self.route}"))
            return
        self.server._count_in()
        try:
            status, payload = self.complete()
        finally:
            with self.server.lock:
                self.server.in_flight -= 1
        self.reply(status, payload)

    def control(self) -> tuple[int, Any]:
        body = self.json_body()
        if self.route == "/_standin/rules":
            for rule in body if isinstance(body, list) else [body]:
                self.server.add_rule(**rule)
        elif self.route == "/_standin/latency":
            self.server.set_latency(float(body["seconds"]))
        elif self.route == "/_standin/reset":
            self.server.reset()
        else:
            return 404, _error(f"no route {self.route}")
        return 200, {"acknowledged": True}

    def complete(self) -> tuple[int, Any]:
        try:
            request = _parse(self.json_body())
        except (ValueError, TypeError, KeyError) as error:
            return 400, _error(f"malformed request: {error}")
        key = _bearer(self.headers.get("Authorization"))
        expected = self.server.model_keys.get(request.model)
        if expected is None or key != expected:
            return 401, _error("Incorrect API key provided.", "invalid_request_error")
        with self.server.lock:
            rule = next(
                (rule for rule in self.server.rules if rule.matches(request.model, request.system + request.user)),
                None,
            )
            if rule is not None and rule.times is not None:
                rule.times -= 1
            request.key = key
            request.rule = rule
            self.server.requests.append(request)
        self.server._wait_at_gate()
        time.sleep(self.server.latency + (rule.delay if rule else 0.0))
        if rule is None:
            return 422, _error(f"no scripted answer for model {request.model!r}")
        if rule.status is not None:
            return rule.status, _error(f"scripted failure {rule.status}", "server_error")
        return 200, _completion(request.model, rule.content(request.user))


def _texts(contains: str | list[str]) -> list[str]:
    return [contains] if isinstance(contains, str) else list(contains)


def _parse(body: Any) -> Recorded:
    if not isinstance(body, dict) or not isinstance(body.get("model"), str):
        raise ValueError("the body must be an object with a string 'model'")
    messages = body.get("messages")
    if not isinstance(messages, list) or not messages:
        raise ValueError("'messages' must be a non-empty list")
    system, user, images = [], [], []
    for message in messages:
        role, content = message["role"], message["content"]
        if role not in ("system", "user", "assistant"):
            raise ValueError(f"unknown role {role!r}")
        texts, urls = _content_parts(content)
        (system if role == "system" else user).extend(texts)
        images.extend(urls)
    hyperparameters = {key: value for key, value in body.items() if key not in ("model", "messages", "response_format")}
    return Recorded(
        model=body["model"],
        system="\n".join(system),
        user="\n".join(user),
        images=images,
        hyperparameters=hyperparameters,
        key=None,
        response_format=body.get("response_format"),
    )


def _content_parts(content: Any) -> tuple[list[str], list[str]]:
    if isinstance(content, str):
        return [content], []
    if not isinstance(content, list):
        raise ValueError("message content must be a string or a list of parts")
    texts, urls = [], []
    for part in content:
        if part["type"] == "text":
            texts.append(str(part["text"]))
        elif part["type"] == "image_url":
            urls.append(str(part["image_url"]["url"]))
        else:
            raise ValueError(f"unknown content part type {part['type']!r}")
    return texts, urls


def _bearer(header: str | None) -> str | None:
    if header and header.startswith("Bearer "):
        return header[len("Bearer ") :]
    return None


def _completion(model: str, content: str) -> dict[str, Any]:
    return {
        "id": f"chatcmpl-{uuid.uuid4().hex}",
        "object": "chat.completion",
        "created": int(time.time()),
        "model": model,
        "choices": [{"index": 0, "message": {"role": "assistant", "content": content}, "finish_reason": "stop"}],
        "usage": {"prompt_tokens": 0, "completion_tokens": 0, "total_tokens": 0},
    }


def _error(message: str, kind: str = "invalid_request_error") -> dict[str, Any]:
    return {"error": {"message": message, "type": kind}}


if __name__ == "__main__":
    server = LMStandin(json.loads(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    print(f"language-model stand-in at {server.url}/v1", flush=True)
    server.serve_forever()
