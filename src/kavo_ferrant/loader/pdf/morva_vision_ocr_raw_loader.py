"""The raw loader of the MORVA vision OCR service: submit a PDF as a job, poll it, return the answer."""

from __future__ import annotations

import base64
import json
import os
import time
import uuid
from typing import Any
from urllib.parse import urlsplit

import requests
from kavo_core.logging import LoggerManager
from kavo_datastore.cache.hybrid_cache.hybrid_cache import BaseHybridCache
from kavo_datastore.cache.hybrid_cache.utils import generate_cache_key

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_sources import opened_file, reading_path
from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.loader.pdf.cloud_loader_utils import retrieve_cached_result, store_cached_result

# Hosts under the reserved .invalid name never resolve, so neither a forgotten endpoint nor the
# callback can carry a document or credentials to whoever registers the name.
_DEFAULT_ENDPOINT = "https://ocr.morva.invalid/ocr/v1/general-document"
_DEFAULT_TIMEOUT_SECONDS = 900
_DUMMY_CALLBACK_URL = "https://callback.morva.invalid/webhook/morva-ocr"
_INITIAL_POLL_INTERVAL_SECONDS = 2.0
_MAX_POLL_INTERVAL_SECONDS = 30.0
_POLL_HTTP_TIMEOUT_SECONDS = 60.0

_STATUS_SUCCESS = "SUCCESS"
_STATUS_QUEUED = "QUEUED"
_STATUS_PENDING = "PENDING"
_STATUS_FINISHED = "FINISHED"
_STATUS_FAILED = "FAILED"
_IN_PROGRESS_STATUSES = frozenset({_STATUS_QUEUED, _STATUS_PENDING})
_FINAL_STATUSES = frozenset({_STATUS_FINISHED, _STATUS_FAILED})

RAW_LOADER_KEYS = frozenset({"timeout", "username", "password", "api_key", "endpoint"})

_BODY_EXCERPT_LENGTH = 100


class _RetryablePollError(Exception):
    """A poll failed in a way that may succeed on a later attempt."""


class MORVAVisionOCRRawLoader(BaseLoader):
    """Sends a PDF to the MORVA vision OCR service and returns its JSON answer unchanged.

    The endpoint picks the operation: general-document (the default) or general-document-layout.
    """

    file_error = UnreadablePDFError

    def __init__(
        self,
        username: str | None = None,
        password: str | None = None,
        api_key: str | None = None,
        endpoint: str = _DEFAULT_ENDPOINT,
        timeout: float = _DEFAULT_TIMEOUT_SECONDS,
        cache: BaseHybridCache | None = None,
    ) -> None:
        if _partly_given(username, password, api_key):
            raise ValueError("username, password, and api_key must all be provided or all be omitted at init.")
        self.default_username = username
        self.default_password = password
        self.default_api_key = api_key
        self.default_endpoint = endpoint
        self.default_timeout = timeout
        self.cache = cache
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension("PDF")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> dict[str, Any]:
        """OCR the PDF at `source`; a cache given here or at construction may answer instead."""
        username, password, api_key, endpoint = self._resolve_credentials(
            kwargs.get("username"), kwargs.get("password"), kwargs.get("api_key"), kwargs.get("endpoint")
        )
        timeout = _given_or(kwargs.get("timeout"), self.default_timeout)
        cache = _given_or(kwargs.get("cache"), self.cache)
        prefix = self._build_cache_key_prefix(endpoint)
        key = generate_cache_key(reading_path(source), prefix) if cache is not None else None
        self.logger.info(f"Cache: {type(cache).__name__}; cache_key: {key}")
        cached = retrieve_cached_result(cache, key, source, self.logger)
        if cached is not None:
            return cached
        self.logger.info("Submitting PDF to MORVA Vision OCR.")
        result = self._request_ocr(source, username, password, api_key, endpoint, timeout)
        store_cached_result(cache, key, result, source, self.logger)
        return result

    def _resolve_credentials(
        self, username: str | None, password: str | None, api_key: str | None, endpoint: str | None
    ) -> tuple[str, str, str, str]:
        if _partly_given(username, password, api_key):
            raise ValueError("username, password, and api_key must all be provided or all be omitted.")
        username = _given_or(username, self.default_username)
        password = _given_or(password, self.default_password)
        api_key = _given_or(api_key, self.default_api_key)
        endpoint = _given_or(endpoint, self.default_endpoint)
        if not username or not password or not api_key:
            raise ValueError("username, password, and api_key must be provided: pass all at init or all as load kwargs.")
        return username, password, api_key, endpoint

    @staticmethod
    def _build_cache_key_prefix(endpoint: str) -> str:
        """Names the operation by the endpoint path's last segment, so hosts and deployments share entries."""
        path = urlsplit(endpoint).path.rstrip("/")
        segment = path.rsplit("/", 1)[-1] if path else endpoint
        return json.dumps({"api": segment}, sort_keys=True, separators=(",", ":"))

    def _request_ocr(
        self, source: str, username: str, password: str, api_key: str, endpoint: str, timeout: float
    ) -> dict[str, Any]:
        request_id = str(uuid.uuid4())
        headers = self._build_headers(username, password, api_key, request_id)
        with opened_file(source) as stream:
            response = requests.post(
                endpoint,
                headers=headers,
                files=[
                    ("image", (os.path.basename(source), stream)),
                    ("table", (None, "true")),
                    ("callback_url", (None, _DUMMY_CALLBACK_URL)),
                ],
                timeout=timeout,
            )
        response.raise_for_status()
        answer = response.json()
        if not isinstance(answer, dict):
            raise ValueError(
                f"MORVA Vision OCR async submit for file '{source}' returned a body that is not a JSON object "
                f"(HTTP {response.status_code}, type: {type(answer).__name__})."
            )
        status = answer.get("status")
        if status == _STATUS_SUCCESS:
            if "read" not in answer:
                raise ValueError(f"MORVA Vision OCR async submit for file '{source}' returned SUCCESS without a read payload.")
            self.logger.info("MORVA Vision OCR answered the async submit synchronously for file '%s'.", source)
            return answer
        if status == _STATUS_QUEUED:
            self.logger.info("Polling MORVA Vision OCR request '%s' for file '%s'.", request_id, source)
            return self._poll_ocr_result(source, endpoint, request_id, headers, timeout)
        raise ValueError(
            f"MORVA Vision OCR async submit failed for file '{source}' with status: {status} "
            f"and reason: {answer.get('reason')}"
        )

    @staticmethod
    def _build_headers(username: str, password: str, api_key: str, request_id: str) -> dict[str, str]:
        basic = base64.b64encode(f"{username}:{password}".encode()).decode("ascii")
        return {"Authorization": f"Basic {basic}", "x-api-key": api_key, "x-request-id": request_id}

    def _poll_ocr_result(
        self, source: str, endpoint: str, request_id: str, headers: dict[str, str], timeout: float
    ) -> dict[str, Any]:
        poll_url = f"{endpoint.rstrip('/')}/{request_id}"
        deadline = time.monotonic() + timeout
        pause = _INITIAL_POLL_INTERVAL_SECONDS
        last_error: str | None = None
        with requests.Session() as session:
            while (time_left := deadline - time.monotonic()) > 0:
                try:
                    payload = self._poll_once(
                        session, poll_url, headers, min(_POLL_HTTP_TIMEOUT_SECONDS, time_left), source, request_id
                    )
                except _RetryablePollError as error:
                    last_error = str(error)
                    self.logger.warning(
                        "MORVA Vision OCR poll for request '%s' hit a retryable error: %s", request_id, last_error
                    )
                    payload = None
                if payload is not None:
                    return payload
                time_left = deadline - time.monotonic()
                if time_left <= 0:
                    break
                time.sleep(min(pause, time_left))
                pause = min(pause * 2, _MAX_POLL_INTERVAL_SECONDS)
        message = f"MORVA Vision OCR async request '{request_id}' for file '{source}' timed out after {timeout} seconds."
        if last_error is not None:
            message += f" Last error: {last_error}."
        raise ValueError(message)

    def _poll_once(
        self,
        session: requests.Session,
        poll_url: str,
        headers: dict[str, str],
        timeout: float,
        source: str,
        request_id: str,
    ) -> dict[str, Any] | None:
        """The payload of a finished job, None while it runs; a retryable error for passing faults."""
        context = f"request '{request_id}' and file '{source}'"
        try:
            response = session.get(poll_url, headers=headers, timeout=timeout)
        except requests.RequestException as error:
            raise _RetryablePollError(str(error)) from error
        status_code = response.status_code
        if status_code == 429 or status_code >= 500:
            raise _RetryablePollError(f"HTTP {status_code}")
        if status_code >= 400:
            raise ValueError(f"MORVA Vision OCR poll for {context} returned HTTP {status_code}.")
        body = response.text
        if not body.strip():
            raise ValueError(f"MORVA Vision OCR poll for {context} returned an empty body (HTTP {status_code}).")
        try:
            envelope = json.loads(body)
        except ValueError as error:
            raise ValueError(
                f"MORVA Vision OCR poll for {context} returned a body that is not valid JSON "
                f"(HTTP {status_code}, body: {body[:_BODY_EXCERPT_LENGTH]})."
            ) from error
        if not isinstance(envelope, dict):
            raise ValueError(
                f"MORVA Vision OCR poll for {context} returned a body that is not a JSON object "
                f"(HTTP {status_code}, type: {type(envelope).__name__})."
            )
        job_status = envelope.get("status")
        if job_status in _IN_PROGRESS_STATUSES:
            self.logger.info("MORVA Vision OCR request '%s' is %s.", request_id, job_status)
            return None
        if job_status not in _FINAL_STATUSES:
            raise ValueError(f"MORVA Vision OCR poll for {context} returned unexpected status: {job_status}")
        data = envelope.get("data") or {}
        if not isinstance(data, dict):
            raise ValueError(
                f"MORVA Vision OCR poll for {context} returned a job whose data is not a JSON object "
                f"(HTTP {status_code}, type: {type(data).__name__})."
            )
        if data.get("status") == _STATUS_SUCCESS:
            return data
        raise ValueError(
            f"MORVA Vision OCR async request '{request_id}' for file '{source}' failed with data status: "
            f"{data.get('status')} and error: {_failure_detail(data)}. "
            f"Job status: {job_status}, job error: {_failure_detail(envelope)}"
        )


def _partly_given(*values: str | None) -> bool:
    given = [value is not None for value in values]
    return any(given) and not all(given)


def _given_or(value: Any, default: Any) -> Any:
    return default if value is None else value


def _failure_detail(answer: dict[str, Any]) -> Any:
    return answer.get("error") or answer.get("reason")
