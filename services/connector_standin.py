"""Stand-in of the Nexory connector service with its Google Drive connector.

Calls carry the service's ``x-api-key``; users authenticate with an identifier and a secret and
get a bearer token. The Drive store holds files by id: plain files, Google Docs exported per
``export_format``, or a scripted list of items (files and error envelopes) for one id. An
answer of several items is ``multipart/mixed``; error envelopes are JSON with an error status.
"""

from __future__ import annotations

import base64
import json
import secrets
import uuid
from dataclasses import dataclass, field
from typing import Any
from urllib.parse import quote

from standin_http import JsonHandler, StandinServer

DOWNLOAD_FILE = "/v1/connectors/google_drive/actions/download_file"


@dataclass
class DriveFile:
    name: str
    content: bytes
    mime_type: str = "application/octet-stream"


@dataclass
class DriveDoc:
    title: str
    exports: dict[str, bytes] = field(default_factory=dict)


def error_envelope(kind: str, message: str) -> dict[str, Any]:
    return {"error": {"type": kind, "message": message}}


class _ConnectorHandler(JsonHandler):
    server: ConnectorStandin

    def do_GET(self) -> None:  # noqa: N802 - the base class's naming
        self._route()

    def do_POST(self) -> None:  # noqa: N802
        self._route()

    def _route(self) -> None:
        self.read_request()
        site = self.server
        with site.lock:
            site.calls.append((self.command, self.route, self.json_body(), dict(self.headers.items())))
        if self.headers.get("x-api-key") != site.api_key:
            self.reply(401, error_envelope("unauthorized", "Invalid API key"))
        elif self.route == "/v1/users/authenticate":
            self._authenticate()
        elif self._user() is None:
            self.reply(401, error_envelope("unauthorized", "Invalid user token"))
        elif self.route == "/v1/integrations/google_drive":
            self.reply(200, {"connected": self._user() in site.drive_users})
        elif self.route == DOWNLOAD_FILE:
            self._download_file()
        else:
            self.reply(404, error_envelope("not_found", "No such route"))

    def _authenticate(self) -> None:
        site, body = self.server, self.json_body()
        identifier = body.get("identifier")
        if site.users.get(identifier) != body.get("secret"):
            self.reply(401, error_envelope("unauthorized", "Invalid identifier or secret"))
            return
        token = secrets.token_hex(12)
        with site.lock:
            site.tokens[token] = identifier
        self.reply(200, {"token": token})

    def _user(self) -> str | None:
        token = self.headers.get("Authorization", "").removeprefix("Bearer ")
        with self.server.lock:
            return self.server.tokens.get(token)

    def _download_file(self) -> None:
        params = self.json_body()
        with self.server.lock:
            self.server.actions.append(params)
            entry = self.server.drive.get(params.get("id"))
        if entry is None:
            self.reply(404, error_envelope("not_found", "File not found"))
        elif isinstance(entry, DriveFile):
            self._send_parts([entry])
        elif isinstance(entry, DriveDoc):
            export_format = params.get("export_format") or "pdf"
            if export_format not in entry.exports:
                self.reply(400, error_envelope("invalid_export_format", f"Cannot export as {export_format}"))
            else:
                self._send_parts([DriveFile(f"{entry.title}.{export_format}", entry.exports[export_format])])
        else:
            self._send_parts(entry)

    def _send_parts(self, items: list[Any]) -> None:
        if len(items) == 1 and isinstance(items[0], DriveFile):
            item = items[0]
            self._send(200, item.mime_type, item.content, {"Content-Disposition": _disposition(item.name)})
            return
        boundary = uuid.uuid4().hex
        chunks: list[bytes] = []
        for item in items:
            if isinstance(item, DriveFile):
                head = (
                    f"Content-Type: {item.mime_type}\r\nContent-Disposition: {_disposition(item.name)}\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n"
                )
                payload = base64.encodebytes(item.content)
            else:
                head, payload = "Content-Type: application/json\r\n\r\n", json.dumps(item).encode()
            chunks.append(f"--{boundary}\r\n{head}".encode() + payload + b"\r\n")
        chunks.append(f"--{boundary}--\r\n".encode())
        self._send(200, f'multipart/mixed; boundary="{boundary}"', b"".join(chunks), {})

    def _send(self, status: int, content_type: str, body: bytes, headers: dict[str, str]) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def _disposition(name: str) -> str:
    if not name.isascii():
        return "attachment; filename*=UTF-8''" + quote(name, safe="")
    escaped = name.replace("\\", "\\\\").replace('"', '\\"')
    return f'attachment; filename="{escaped}"'


class ConnectorStandin(StandinServer):
    """``users`` maps identifiers to secrets; ``drive_users`` are those who connected Google Drive."""

    def __init__(self, api_key: str, users: dict[str, str], drive_users: set[str], port: int = 0) -> None:
        super().__init__(_ConnectorHandler, port)
        self.api_key = api_key
        self.users = dict(users)
        self.drive_users = set(drive_users)
        self.tokens: dict[str, str] = {}
        self.drive: dict[str, Any] = {}
        self.calls: list[tuple[str, str, Any, dict[str, str]]] = []
        self.actions: list[dict[str, Any]] = []

    def reset(self) -> None:
        with self.lock:
            self.drive.clear()
            self.calls.clear()
            self.actions.clear()
