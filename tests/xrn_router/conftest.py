from __future__ import annotations

import sys
from pathlib import Path
from typing import Any

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

REGULATIONS = Path(__file__).resolve().parents[1] / "fixtures" / "regulations"
SAMPLES = ("pp-1-2021", "uu-10-2020", "uu-8-2019", "perpres-161-2024")


@pytest.fixture(scope="session")
def laid_out_samples() -> dict[str, tuple[list[dict[str, Any]], tuple]]:
    """Each sample regulation loaded with PyMuPDF and tagged, with the tagger's heading layout, once per run."""
    from kavo_ferrant.xrn_router.id_regulation.id_regulation_route_assessor import IDRegulationRouteAssessor

    assessor = IDRegulationRouteAssessor()
    return {
        name: assessor._parser.parse_with_heading_layout(assessor._pipeline_loader.load(str(REGULATIONS / f"{name}.pdf")))
        for name in SAMPLES
    }


@pytest.fixture(scope="session")
def tagged_samples(laid_out_samples: dict) -> dict[str, list[dict[str, Any]]]:
    """Each sample regulation loaded with PyMuPDF and tagged, once per run."""
    return {name: elements for name, (elements, _) in laid_out_samples.items()}


def element(text: str, structure: str | None = None, page: int | None = 1, **metadata: Any) -> dict[str, Any]:
    meta: dict[str, Any] = {"source": "doc.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
    if page is not None:
        meta["page_number"] = page
    if structure is not None:
        meta["regulation_structure"] = structure
    meta.update(metadata)
    return {"text": text, "structure": "uncategorized", "metadata": meta}


class HeaderServers:
    """A plain and a TLS server on 127.0.0.1 answering with the headers a path asks for."""

    def __init__(self) -> None:
        import ssl
        import threading
        from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
        from urllib.parse import parse_qs, urlsplit

        import trustme

        class Handler(BaseHTTPRequestHandler):
            def do_HEAD(self) -> None:
                url = urlsplit(self.path)
                query = {key: values[0] for key, values in parse_qs(url.query, keep_blank_values=True).items()}
                if url.path == "/redirect":
                    self.send_response(302)
                    self.send_header("Location", "/h?ct=application/pdf")
                    self.end_headers()
                    return
                self.send_response(int(query.get("status", "200")))
                if "ct" in query:
                    self.send_header("Content-Type", query["ct"])
                if "cd" in query:
                    self.send_header("Content-Disposition", query["cd"])
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args: object) -> None:
                pass

        self.ca = trustme.CA()
        self.other_ca = trustme.CA()
        self.plain = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.tls = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self.ca.issue_cert("127.0.0.1").configure_cert(context)
        self.tls.socket = context.wrap_socket(self.tls.socket, server_side=True)
        for server in (self.plain, self.tls):
            threading.Thread(target=server.serve_forever, daemon=True).start()
        self.http = f"http://127.0.0.1:{self.plain.server_address[1]}"
        self.https = f"https://127.0.0.1:{self.tls.server_address[1]}"

    def close(self) -> None:
        for server in (self.plain, self.tls):
            server.shutdown()
            server.server_close()


@pytest.fixture(scope="session")
def header_servers():
    servers = HeaderServers()
    yield servers
    servers.close()
