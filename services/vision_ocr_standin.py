"""Stand-in of the vision OCR service: general-document and general-document-layout jobs.

A submit is a multipart POST (parts "image", "table", "callback_url") with basic authentication,
`x-api-key` and `x-request-id`; it is answered QUEUED, and the job is polled at the endpoint
followed by the request id. The recognition comes from Tesseract (page_recognition); tables,
figures and any sequence of poll answers come from the test's script.
"""

from __future__ import annotations

import base64
import copy
import email.parser
import email.policy
from dataclasses import dataclass, field
from typing import Any

import page_recognition
from standin_http import JsonHandler, StandinServer

GENERAL_PATH = "/ocr/v1/general-document"
LAYOUT_PATH = "/ocr/v1/general-document-layout"
FINISHED = "finished"  # a poll step that answers the finished job
DROP = "drop"  # a poll step that hangs up without an answer


@dataclass
class Script:
    submit: tuple[int, Any] | None = None  # answers the submit instead of QUEUED
    polls: list[Any] = field(default_factory=list)  # (status, body) pairs (body JSON or bytes), FINISHED or DROP
    tables: list[dict[str, Any]] = field(default_factory=list)
    figures: list[dict[str, Any]] = field(default_factory=list)
    job_status: str = "FINISHED"


@dataclass
class Job:
    operation: str
    pdf: bytes
    polls_answered: int = 0


class VisionOCRHandler(JsonHandler):
    server: VisionOCRStandin

    def do_POST(self) -> None:
        self.read_request()
        operation = self.route.rstrip("/")
        if operation not in (GENERAL_PATH, LAYOUT_PATH):
            self.reply(404, {"status": "FAILED", "reason": f"no operation at {self.route}"})
            return
        if not self.server.authorised(self.headers):
            self.reply(401, {"status": "FAILED", "reason": "unauthorized"})
            return
        parts = self._form_parts()
        self.server.submits.append({"headers": dict(self.headers), "parts": parts})
        request_id = self.headers.get("x-request-id", "")
        problem = _form_problem(parts)
        if problem:
            self.reply(400, {"status": "FAILED", "reason": problem})
            return
        job = Job(operation, parts["image"]["content"])
        script = self.server.script_in_force
        if script.submit is not None:
            status, body = script.submit
            self._answer(status, self.server.result(job) if body == FINISHED else body)
            return
        with self.server.lock:
            self.server.jobs[request_id] = job
        self.reply(200, {"status": "QUEUED", "request_id": request_id})

    def do_GET(self) -> None:
        self.read_request()
        operation, _, request_id = self.route.rstrip("/").rpartition("/")
        if not self.server.authorised(self.headers):
            self.reply(401, {"status": "FAILED", "reason": "unauthorized"})
            return
        with self.server.lock:
            job = self.server.jobs.get(request_id)
            self.server.polls.append(request_id)
        if job is None or job.operation != operation:
            self._answer(200, b"")  # the service's answer to an unknown or expired request id
            return
        script = self.server.script_in_force
        step = script.polls[job.polls_answered] if job.polls_answered < len(script.polls) else FINISHED
        job.polls_answered += 1
        if step == FINISHED:
            self.reply(200, {"status": script.job_status, "data": self.server.result(job)})
        elif step == DROP:
            self.close_connection = True
        else:
            self._answer(*step)

    def _answer(self, status: int, body: Any) -> None:
        if isinstance(body, bytes):
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        else:
            self.reply(status, body)

    def _form_parts(self) -> dict[str, dict[str, Any]]:
        head = f"Content-Type: {self.headers.get('Content-Type', '')}\r\n\r\n".encode()
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + self.raw_body)
        parts: dict[str, dict[str, Any]] = {}
        if not message.is_multipart():
            return parts
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            parts[name] = {"filename": part.get_filename(), "content": part.get_payload(decode=True)}
        return parts


def _form_problem(parts: dict[str, dict[str, Any]]) -> str | None:
    if list(parts) != ["image", "table", "callback_url"]:
        return f"expected the parts image, table and callback_url, got {list(parts)}"
    if not parts["image"]["filename"] or not parts["image"]["content"].startswith(b"%PDF"):
        return "the image part must be a PDF file"
    if parts["table"]["content"] != b"true" or not parts["callback_url"]["content"].startswith(b"https://"):
        return "table must be true and callback_url an https URL"
    return None


class VisionOCRStandin(StandinServer):
    def __init__(self, username: str, password: str, api_key: str) -> None:
        super().__init__(VisionOCRHandler)
        basic = base64.b64encode(f"{username}:{password}".encode()).decode()
        self._authorization = f"Basic {basic}"
        self._api_key = api_key
        self.reset()

    def reset(self) -> None:
        self.script_in_force = Script()
        self.jobs: dict[str, Job] = {}
        self.submits: list[dict[str, Any]] = []
        self.polls: list[str] = []

    def script(self, **steps: Any) -> None:
        self.script_in_force = Script(**steps)

    def endpoint(self, operation: str = LAYOUT_PATH) -> str:
        return self.url + operation

    def authorised(self, headers: Any) -> bool:
        return (
            headers.get("Authorization") == self._authorization
            and headers.get("x-api-key") == self._api_key
            and bool(headers.get("x-request-id"))
        )

    def result(self, job: Job) -> dict[str, Any]:
        pages = page_recognition.recognise(job.pdf)
        if job.operation == LAYOUT_PATH:
            read = {"elements": _layout_elements(pages) + copy.deepcopy(self.script_in_force.figures + self.script_in_force.tables)}
        else:
            read = {"all_texts": _all_texts(pages), "tables": copy.deepcopy(self.script_in_force.tables)}
        return {"status": "SUCCESS", "read": read}


def _polygon(box: tuple[int, int, int, int]) -> list[list[int]]:
    left, top, right, bottom = box
    return [[left, top], [right, top], [right, bottom], [left, bottom]]


def _layout_elements(pages: list[page_recognition.PageRecognition]) -> list[dict[str, Any]]:
    elements = []
    for page in pages:
        for paragraph in page.paragraphs:
            words = paragraph.words
            confidence = sum(word.confidence for word in words) / len(words)
            elements.append(
                {
                    "class_name": "content",
                    "value": paragraph.text,
                    "page_index": page.page_index,
                    "polygon": _polygon(paragraph.box),
                    "confidence": confidence,
                    "confidence_text": confidence,
                    "words": [
                        {"value": word.text, "confidence": word.confidence, "polygon": _polygon(word.box)}
                        for word in words
                    ],
                }
            )
    return elements


def _all_texts(pages: list[page_recognition.PageRecognition]) -> list[dict[str, Any]]:
    return [
        {"value": line.text, "page_index": page.page_index, "polygon": _polygon(line.box)}
        for page in pages
        for paragraph in page.paragraphs
        for line in paragraph.lines
    ]
