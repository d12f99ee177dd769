"""Stand-in of the cloud document-analysis service's analyze operation, as its official client speaks it.

POST {endpoint}/documentintelligence/documentModels/{model}:analyze?api-version=...&features=...
with a JSON body holding `base64Source` and the key in `Ocp-Apim-Subscription-Key`; 202 with
`Operation-Location` and `Retry-After: 0`; GET that location until "succeeded" with `analyzeResult`.
Pages, words, lines and paragraphs come from Tesseract (page_recognition), in inches; tables,
figures, roles and running polls come from the test's script.
"""

from __future__ import annotations

import base64
import copy
import re
import uuid
from dataclasses import dataclass, field
from typing import Any

import page_recognition
from standin_http import JsonHandler, StandinServer

_ANALYZE = re.compile(r"^/documentintelligence/documentModels/(?P<model>[^/:]+):analyze$")
_RESULT = re.compile(r"^/documentintelligence/documentModels/(?P<model>[^/]+)/analyzeResults/(?P<id>[^/]+)$")
_TIMESTAMP = "2026-01-01T00:00:00Z"


@dataclass
class Script:
    tables: list[dict[str, Any]] = field(default_factory=list)
    figures: list[dict[str, Any]] = field(default_factory=list)
    roles: dict[int, str] = field(default_factory=dict)  # paragraph index -> role
    running_polls: int = 0


@dataclass
class Operation:
    model: str
    features: list[str]
    pdf: bytes
    polls: int = 0


class DocumentIntelligenceHandler(JsonHandler):
    server: DocumentIntelligenceStandin

    def do_POST(self) -> None:
        self.read_request()
        match = _ANALYZE.match(self.route)
        if match is None or "api-version" not in self.query:
            self.reply(404, _error("NotFound", f"no operation at {self.route}"))
            return
        if self.headers.get("Ocp-Apim-Subscription-Key") != self.server.key:
            self.reply(401, _error("401", "Access denied due to invalid subscription key or wrong API endpoint."))
            return
        source = self.json_body().get("base64Source")
        if not source:
            self.reply(400, _error("InvalidRequest", "base64Source is required."))
            return
        features = [item for item in self.query.get("features", "").split(",") if item]
        operation = Operation(match["model"], features, base64.b64decode(source))
        operation_id = str(uuid.uuid4())
        with self.server.lock:
            self.server.operations[operation_id] = operation
        location = (
            f"{self.server.url}/documentintelligence/documentModels/{match['model']}/analyzeResults/{operation_id}"
            f"?api-version={self.query['api-version']}"
        )
        self.extra_headers = {"Operation-Location": location, "Retry-After": "0"}
        self.reply(202)

    def do_GET(self) -> None:
        self.read_request()
        self.extra_headers = {}
        match = _RESULT.match(self.route)
        if self.headers.get("Ocp-Apim-Subscription-Key") != self.server.key:
            self.reply(401, _error("401", "Access denied due to invalid subscription key or wrong API endpoint."))
            return
        operation = self.server.operations.get(match["id"]) if match else None
        if operation is None:
            self.reply(404, _error("NotFound", "Resource not found."))
            return
        operation.polls += 1
        if operation.polls <= self.server.script_in_force.running_polls:
            self.extra_headers = {"Retry-After": "0"}
            self.reply(200, {"status": "running", "createdDateTime": _TIMESTAMP, "lastUpdatedDateTime": _TIMESTAMP})
            return
        self.reply(
            200,
            {
                "status": "succeeded",
                "createdDateTime": _TIMESTAMP,
                "lastUpdatedDateTime": _TIMESTAMP,
                "analyzeResult": self.server.analyze_result(operation),
            },
        )


def _error(code: str, message: str) -> dict[str, Any]:
    return {"error": {"code": code, "message": message}}


class DocumentIntelligenceStandin(StandinServer):
    def __init__(self, key: str) -> None:
        super().__init__(DocumentIntelligenceHandler)
        self.key = key
        self.reset()

    def reset(self) -> None:
        self.script_in_force = Script()
        self.operations: dict[str, Operation] = {}

    def script(self, **steps: Any) -> None:
        self.script_in_force = Script(**steps)

    def analyze_result(self, operation: Operation) -> dict[str, Any]:
        result = _Layout(page_recognition.recognise(operation.pdf), self.script_in_force.roles).result()
        result["modelId"] = operation.model
        result["tables"] = copy.deepcopy(self.script_in_force.tables)
        result["figures"] = copy.deepcopy(self.script_in_force.figures)
        return result


class _Layout:
    """The result layout: one content text, and words, lines and paragraphs with spans into it."""

    def __init__(self, pages: list[page_recognition.PageRecognition], roles: dict[int, str]) -> None:
        self._pages = pages
        self._roles = roles
        self._content: list[str] = []
        self._length = 0

    def result(self) -> dict[str, Any]:
        pages, paragraphs = [], []
        for page in self._pages:
            inches = page.pixels_per_inch
            page_start = self._length
            words, lines = [], []
            for paragraph in page.paragraphs:
                paragraph_start = self._length
                for line in paragraph.lines:
                    line_start = self._length
                    for position, word in enumerate(line.words):
                        if position:
                            self._append(" ")
                        words.append(
                            {
                                "content": word.text,
                                "polygon": _polygon(word.box, inches),
                                "confidence": round(word.confidence, 3),
                                "span": {"offset": self._append(word.text), "length": len(word.text)},
                            }
                        )
                    lines.append(
                        {
                            "content": line.text,
                            "polygon": _polygon(line.box, inches),
                            "spans": [{"offset": line_start, "length": self._length - line_start}],
                        }
                    )
                    self._append("\n")
                item = {
                    "spans": [{"offset": paragraph_start, "length": self._length - 1 - paragraph_start}],
                    "boundingRegions": [{"pageNumber": page.page_index + 1, "polygon": _polygon(paragraph.box, inches)}],
                    "content": paragraph.text.replace("\n", " "),
                }
                if (role := self._roles.get(len(paragraphs))) is not None:
                    item["role"] = role
                paragraphs.append(item)
            pages.append(
                {
                    "pageNumber": page.page_index + 1,
                    "angle": 0,
                    "width": round(page.width_px / inches, 4),
                    "height": round(page.height_px / inches, 4),
                    "unit": "inch",
                    "words": words,
                    "lines": lines,
                    "spans": [{"offset": page_start, "length": self._length - page_start}],
                }
            )
        return {
            "apiVersion": "2024-11-30",
            "stringIndexType": "textElements",
            "content": "".join(self._content),
            "pages": pages,
            "paragraphs": paragraphs,
        }

    def _append(self, text: str) -> int:
        offset = self._length
        self._content.append(text)
        self._length += len(text)
        return offset


def _polygon(box: tuple[int, int, int, int], pixels_per_inch: int) -> list[float]:
    left, top, right, bottom = (round(value / pixels_per_inch, 4) for value in box)
    return [left, top, right, top, right, bottom, left, bottom]
