"""Stand-in of the PDF extract service, reached through an HTTPS proxy on 127.0.0.1.

The vendor's SDK has no setting for its address but sends its requests with the environment's
proxy settings. This proxy answers CONNECT for the SDK's own hosts itself, never forwarding
anything: it ends the tunnel's TLS with a certificate from a test CA (trustme), to be named in
REQUESTS_CA_BUNDLE, and speaks the token, upload, extract job, poll and download steps. The
result archive (structuredData.json, CSV tables, PNG renditions) is built from the PDF with PyMuPDF.
"""

from __future__ import annotations

import csv
import io
import json
import ssl
import uuid
import zipfile
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler
from typing import Any
from urllib.parse import parse_qs, urlsplit

import pymupdf
import trustme
from standin_http import StandinServer

SERVICE_HOSTS = ("pdf-services.adobe.io", "pdf-services-ue1.adobe.io", "pdf-services-ew1.adobe.io")


@dataclass
class Job:
    asset_id: str
    params: dict[str, Any]
    polls: int = 0


@dataclass
class State:
    uploads: dict[str, bytes] = field(default_factory=dict)
    jobs: dict[str, Job] = field(default_factory=dict)
    archives: dict[str, bytes] = field(default_factory=dict)
    tokens: set[str] = field(default_factory=set)
    tunnels: list[str] = field(default_factory=list)
    requests: list[tuple[str, str]] = field(default_factory=list)
    running_polls: int = 1


class ExtractProxyHandler(BaseHTTPRequestHandler):
    server: PDFExtractStandin
    protocol_version = "HTTP/1.1"

    def log_message(self, format: str, *args: Any) -> None:  # noqa: A002 - the base class's name
        """Keep test output quiet."""

    def do_CONNECT(self) -> None:
        host, _, port = self.path.partition(":")
        self.server.state.tunnels.append(self.path)
        if host not in SERVICE_HOSTS or port != "443":
            self.send_error(403, f"this proxy serves only {', '.join(SERVICE_HOSTS)}")
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        self.connection = self.server.tls.wrap_socket(self.connection, server_side=True)
        self.rfile = self.connection.makefile("rb")
        self.wfile = self.connection.makefile("wb")
        self.close_connection = False
        while not self.close_connection:
            self.handle_one_request()

    def do_POST(self) -> None:
        self._dispatch()

    def do_PUT(self) -> None:
        self._dispatch()

    def do_GET(self) -> None:
        self._dispatch()

    def _dispatch(self) -> None:
        parts = urlsplit(self.path)
        route = parts.path
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        state = self.server.state
        state.requests.append((self.command, route))
        if self.command == "POST" and route == "/token":
            self._token(parse_qs(body.decode()))
        elif self.command == "PUT" and route.startswith("/upload/"):
            state.uploads[route.rsplit("/", 1)[-1]] = body
            self._reply(200, b"", "text/plain")
        elif self.command == "GET" and route.startswith("/download/"):
            self._download(route)
        elif not self._authorised():
            self._json(401, {"error": {"code": "UNAUTHORIZED", "message": "Invalid token"}})
        elif self.command == "POST" and route == "/assets":
            asset_id = f"urn:aaid:AS:{uuid.uuid4()}"
            self._json(200, {"uploadUri": f"https://{SERVICE_HOSTS[0]}/upload/{asset_id}", "assetID": asset_id})
        elif self.command == "POST" and route == "/operation/extractpdf":
            self._submit(json.loads(body))
        elif self.command == "GET" and route.startswith("/operation/extractpdf/"):
            self._poll(route.split("/")[3])
        else:
            self._json(404, {"error": {"code": "NOT_FOUND", "message": f"no resource at {route}"}})

    def _token(self, form: dict[str, list[str]]) -> None:
        client = (form.get("client_id", [""])[0], form.get("client_secret", [""])[0])
        if client != self.server.client:
            self._json(401, {"error": {"code": "UNAUTHORIZED", "message": "Invalid client credentials."}})
            return
        token = uuid.uuid4().hex
        self.server.state.tokens.add(token)
        self._json(200, {"access_token": token, "token_type": "bearer", "expires_in": 86399})

    def _authorised(self) -> bool:
        token = self.headers.get("Authorization", "").removeprefix("Bearer ")
        return token in self.server.state.tokens and self.headers.get("x-api-key") == self.server.client[0]

    def _submit(self, params: dict[str, Any]) -> None:
        asset_id = params.get("assetID", "")
        if asset_id not in self.server.state.uploads:
            self._json(400, {"error": {"code": "INVALID_ASSET", "message": "unknown asset"}})
            return
        job_id = uuid.uuid4().hex
        self.server.state.jobs[job_id] = Job(asset_id, params)
        self._reply(201, b"", "text/plain", {"location": f"https://{SERVICE_HOSTS[0]}/operation/extractpdf/{job_id}/status"})

    def _poll(self, job_id: str) -> None:
        state = self.server.state
        job = state.jobs.get(job_id)
        if job is None:
            self._json(404, {"error": {"code": "NOT_FOUND", "message": "unknown job"}})
            return
        job.polls += 1
        if job.polls <= state.running_polls:
            self._json(200, {"status": "in progress"}, {"retry-after": "0"})
            return
        structured, archive = build_archive(state.uploads[job.asset_id])
        state.archives[f"{job_id}-content"] = json.dumps(structured).encode()
        state.archives[f"{job_id}-resource"] = archive
        base = f"https://{SERVICE_HOSTS[0]}/download/{job_id}"
        self._json(
            200,
            {
                "status": "done",
                "content": {"assetID": f"{job_id}-content", "downloadUri": f"{base}/content"},
                "resource": {"assetID": f"{job_id}-resource", "downloadUri": f"{base}/resource"},
            },
        )

    def _download(self, route: str) -> None:
        _, _, job_id, kind = route.split("/")
        content = self.server.state.archives.get(f"{job_id}-{kind}")
        if content is None:
            self._json(404, {"error": {"code": "NOT_FOUND", "message": "unknown asset"}})
        else:
            self._reply(200, content, "application/zip" if kind == "resource" else "application/json")

    def _json(self, status: int, payload: Any, headers: dict[str, str] | None = None) -> None:
        self._reply(status, json.dumps(payload).encode(), "application/json", headers)

    def _reply(self, status: int, body: bytes, content_type: str, headers: dict[str, str] | None = None) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()


def build_archive(pdf: bytes) -> tuple[dict[str, Any], bytes]:
    """structuredData.json (text elements with bounds), one CSV and PNG per table, one PNG per figure."""
    elements: list[dict[str, Any]] = []
    members: list[tuple[str, bytes]] = []
    with pymupdf.open(stream=pdf, filetype="pdf") as document:
        pages = [{"page_number": page.number, "width": page.rect.width, "height": page.rect.height} for page in document]
        for page in document:
            elements.extend(_text_elements(page, len(elements)))
            for table in page.find_tables().tables:
                name = f"tables/fileoutpart{len(members)}"
                rows = [["" if cell is None else cell for cell in row] for row in table.extract()]
                members.append((f"{name}.csv", _csv(rows)))
                members.append((f"{name}.png", page.get_pixmap(clip=table.bbox).tobytes()))
                elements.append({"Path": f"//Document/Table[{len(members) // 2}]", "Page": page.number,
                                 "Bounds": _bounds(page, table.bbox), "filePaths": [f"{name}.csv", f"{name}.png"]})
            for image in page.get_image_info():
                name = f"figures/fileoutpart{len(members)}.png"
                members.append((name, page.get_pixmap(clip=image["bbox"]).tobytes()))
                elements.append({"Path": "//Document/Figure", "Page": page.number,
                                 "Bounds": _bounds(page, image["bbox"]), "filePaths": [name]})
    structured = {"version": {"json_export": "1.0"}, "extended_metadata": {"page_count": len(pages)},
                  "elements": elements, "pages": pages}
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("structuredData.json", json.dumps(structured))
        for name, content in members:
            archive.writestr(name, content)
    return structured, buffer.getvalue()


def _text_elements(page: pymupdf.Page, first: int) -> list[dict[str, Any]]:
    elements = []
    for block in page.get_text("dict")["blocks"]:
        spans = [span for line in block.get("lines", []) for span in line["spans"] if span["text"].strip()]
        if not spans:
            continue
        elements.append(
            {
                "Path": f"//Document/P[{first + len(elements) + 1}]",
                "Text": " ".join(span["text"].strip() for span in spans),
                "Page": page.number,
                "Bounds": _bounds(page, block["bbox"]),
                "TextSize": spans[0]["size"],
                "Font": {"name": spans[0]["font"]},
            }
        )
    return elements


def _bounds(page: pymupdf.Page, bbox: Any) -> list[float]:
    """PDF user space: origin at the bottom left."""
    x0, y0, x1, y1 = bbox
    height = page.rect.height
    return [round(x0, 3), round(height - y1, 3), round(x1, 3), round(height - y0, 3)]


def _csv(rows: list[list[str]]) -> bytes:
    text = io.StringIO()
    csv.writer(text).writerows(rows)
    return text.getvalue().encode()


class PDFExtractStandin(StandinServer):
    def __init__(self, client_id: str, client_secret: str) -> None:
        super().__init__(ExtractProxyHandler)  # type: ignore[arg-type] - a proxy, not a JSON handler
        self.client = (client_id, client_secret)
        self.ca = trustme.CA()
        certificate = self.ca.issue_cert(*SERVICE_HOSTS)
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        certificate.configure_cert(self.tls)
        self.state = State()

    @property
    def proxy_url(self) -> str:
        return self.url

    def reset(self) -> None:
        self.state = State()

    def write_ca_bundle(self, path: str) -> str:
        self.ca.cert_pem.write_to_path(path)
        return path
