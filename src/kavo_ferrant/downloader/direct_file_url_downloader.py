"""Downloads the one file behind a direct file URL, streamed and resumed across retries."""

from __future__ import annotations

import mimetypes
import os
import re
import time
import uuid
from collections.abc import Mapping
from pathlib import Path
from typing import Any

import magic
import requests
import urllib3
from kavo_core.utils.retry import RetryConfig

from kavo_ferrant.downloader.exceptions import InvalidInputError, RequestFailedError
from kavo_ferrant.downloader.retryable_downloader import RetryableDownloader
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.http_deadline import (
    FetchDeadline,
    FetchDeadlineExceededError,
    bounded_timeout,
    session_with_deadlines,
)
from kavo_ferrant.utils.url_credentials import error_chain, hide_in_error, hide_password, redact_url
from kavo_ferrant.utils.watchdog import check_deadline_seconds

UNKNOWN_EXTENSION = ".unknown"
FALLBACK_EXTENSION = ".bin"
TMP_EXTENSION = ".tmp"
DEFAULT_MAX_DOWNLOAD_BYTES = 2 * 1024**3
DEFAULT_READ_TIMEOUT_SECONDS = 30.0
DEFAULT_DOWNLOAD_DEADLINE_SECONDS = 600.0
# Most file systems take names of up to 255 bytes.
_MAX_FILE_NAME_BYTES = 255

MIME_TYPE_TO_EXTENSION_MAP = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document": ".docx",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet": ".xlsx",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation": ".pptx",
    "application/vnd.ms-excel.sheet.binary.macroenabled.12": ".xlsb",
}

_FILENAME_PATTERN = re.compile(r"filename\*?=(?:UTF-8\'\')?(?:\"([^\"]*)\"|\'([^\']*)\'|([^;,\s]+))", re.IGNORECASE)
_CONTENT_RANGE_START = re.compile(r"^\s*bytes\s+(\d+)-", re.IGNORECASE)
_SNIFF_BYTES = 8192


class DownloadTooLargeError(requests.RequestException):
    """The body is larger than the downloader's size limit; never retried."""


class ContentRangeMismatchError(requests.RequestException):
    """The server answered a range other than the one asked for, twice over."""


class UnusableFileNameError(requests.RequestException):
    """The server names the file with an extension that no saved file can carry; never retried."""


class DirectFileURLDownloader(RetryableDownloader):
    """Streams a file URL into the output folder; the extension comes from the caller, headers or content.

    ``max_download_bytes`` bounds the body: a larger one stops the download unretried.
    ``download_deadline`` bounds a whole download in seconds, retries included: past it the
    connection is cut and the download fails unretried. Each read waits at most the retry
    configuration's ``timeout``, or ``DEFAULT_READ_TIMEOUT_SECONDS`` when it sets none.
    """

    NETWORK_RETRY_EXCEPTIONS = (
        requests.exceptions.ChunkedEncodingError,
        requests.exceptions.ConnectionError,
        urllib3.exceptions.ProtocolError,
    )

    @normalize_errors
    def __init__(
        self,
        stream_buffer_size: int = 65536,
        retry_config: RetryConfig | Mapping[str, Any] | None = None,
        max_download_bytes: int = DEFAULT_MAX_DOWNLOAD_BYTES,
        download_deadline: float = DEFAULT_DOWNLOAD_DEADLINE_SECONDS,
    ) -> None:
        self.stream_buffer_size = stream_buffer_size
        self.max_download_bytes = max_download_bytes
        self.download_deadline = checked_deadline("download_deadline", download_deadline, type(self).__name__)
        self.session = session_with_deadlines()
        super().__init__(retry_config)

    @normalize_errors
    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        os.makedirs(output, exist_ok=True)
        saved_path = Path(output) / f"download_{int(time.time())}_{uuid.uuid4()}{TMP_EXTENSION}"
        deadline = FetchDeadline(self.download_deadline, "download_deadline")
        try:
            final_path = self._retry_executor(self._attempt, deadline, source, saved_path, **kwargs)
            os.replace(saved_path, final_path)
        except Exception as error:
            self._cleanup_file_on_error(saved_path)
            if isinstance(error, requests.RequestException):
                raise self._request_failed(source, error)
            raise
        return [str(final_path)]

    def _attempt(self, deadline: FetchDeadline, source: str, saved_path: Path, **kwargs: Any) -> Path:
        """One attempt, cut short at the deadline of the whole download."""
        with deadline.cutting():
            return self._execute_download(source, saved_path, **kwargs)

    def _read_timeout(self) -> float:
        configured = self.retry_config.timeout
        return DEFAULT_READ_TIMEOUT_SECONDS if configured is None else configured

    def _execute_download(self, source: str, saved_path: Path, **kwargs: Any) -> Path:
        settings: dict[str, Any] = {"stream": True, "timeout": bounded_timeout(self._read_timeout())}
        ca_certs_path = kwargs.get("ca_certs_path")
        if ca_certs_path:
            settings["verify"] = ca_certs_path
            self.logger.info("Using CA certificates file: %s", ca_certs_path)
        resume_point = saved_path.stat().st_size if saved_path.exists() else 0
        headers = {"Accept-Encoding": "identity"}
        if resume_point > 0:
            headers["Range"] = f"bytes={resume_point}-"
            self.logger.info("Attempting to resume from " + str(resume_point) + " bytes")

        with self.session.get(source, headers=headers, **settings) as response:
            response.raise_for_status()
            if response.status_code == 206 and _range_start(response) != resume_point:
                response.close()
                return self._restart_download(source, saved_path, settings, **kwargs)
            header_extension = self._usable_header_extension(response, saved_path, kwargs.get("extension"))
            self._write_body(response, saved_path, append=response.status_code == 206)
            return self._choose_final_path(saved_path, kwargs.get("extension"), header_extension)

    def _restart_download(self, source: str, saved_path: Path, settings: dict[str, Any], **kwargs: Any) -> Path:
        """The server answered another range than asked: start the file again from byte 0."""
        self.logger.info("The server answered another range than asked for; downloading from the start")
        with self.session.get(source, headers={"Accept-Encoding": "identity"}, **settings) as response:
            response.raise_for_status()
            if response.status_code == 206 and _range_start(response) != 0:
                raise ContentRangeMismatchError(
                    "unexpected Content-Range " + response.headers.get("Content-Range", ""), response=response
                )
            header_extension = self._usable_header_extension(response, saved_path, kwargs.get("extension"))
            self._write_body(response, saved_path, append=False)
            return self._choose_final_path(saved_path, kwargs.get("extension"), header_extension)

    def _write_body(self, response: requests.Response, saved_path: Path, append: bool) -> None:
        written = saved_path.stat().st_size if append and saved_path.exists() else 0
        declared = response.headers.get("Content-Length", "")
        if declared.isdigit() and written + int(declared) > self.max_download_bytes:
            raise self._too_large(response)
        with open(saved_path, "ab" if append else "wb") as file:
            for chunk in response.iter_content(chunk_size=self.stream_buffer_size):
                if not chunk:
                    continue
                written += len(chunk)
                if written > self.max_download_bytes:
                    raise self._too_large(response)
                file.write(chunk)

    def _too_large(self, response: requests.Response) -> DownloadTooLargeError:
        return DownloadTooLargeError(
            f"the file is larger than the download limit of {self.max_download_bytes} bytes", response=response
        )

    def _usable_header_extension(self, response: requests.Response, saved_path: Path, extension: Any) -> str:
        """The headers' extension, read before the body so that a name no file can carry fails first;
        unread when the caller gives the extension."""
        if isinstance(extension, str) and extension:
            return UNKNOWN_EXTENSION
        header_extension = self._get_file_extension_from_response(response)
        if header_extension == UNKNOWN_EXTENSION:
            return header_extension
        name_bytes = len((saved_path.stem + header_extension).encode("utf-8", "surrogatepass"))
        if header_extension == "." or name_bytes > _MAX_FILE_NAME_BYTES or not _is_plain_suffix(header_extension):
            shown = header_extension if len(header_extension) <= 40 else header_extension[:40] + "..."
            raise UnusableFileNameError(
                f"the server names the file with the extension {shown!r} ({len(header_extension)} characters), "
                f"which a saved file cannot carry; pass extension= to name it",
                response=response,
            )
        return header_extension

    def _choose_final_path(self, saved_path: Path, extension: Any, header_extension: str) -> Path:
        if isinstance(extension, str) and extension:
            extension = extension if extension.startswith(".") else "." + extension
            final_path = _with_suffix(saved_path, extension)
            self.logger.debug("File extension provided from kwargs: " + extension)
            return final_path
        if header_extension != UNKNOWN_EXTENSION:
            self.logger.debug("File extension detected from response: " + header_extension)
            return _with_suffix(saved_path, header_extension)
        final_path = self._detect_and_update_file_extension(saved_path)
        self.logger.debug("File extension detected from content: " + final_path.suffix)
        return final_path

    def _get_file_extension_from_response(self, response: requests.Response) -> str:
        disposition = response.headers.get("Content-Disposition", "")
        self.logger.debug("Response header Content-Disposition: " + disposition)
        lowered = disposition.lower()
        if "attachment" in lowered or "inline" in lowered:
            match = _FILENAME_PATTERN.search(disposition)
            if match:
                filename = next((group for group in match.groups() if group), "").strip()
                extension = _name_extension(filename)
                if extension:
                    return extension.lower()

        content_type = response.headers.get("Content-Type", "")
        self.logger.debug("Response header Content-Type: " + content_type)
        if not content_type:
            return UNKNOWN_EXTENSION
        main_type = content_type.split(";", 1)[0].strip()
        if main_type == "application/octet-stream":
            return UNKNOWN_EXTENSION
        if main_type.lower() in MIME_TYPE_TO_EXTENSION_MAP:
            return MIME_TYPE_TO_EXTENSION_MAP[main_type.lower()]
        guessed = mimetypes.guess_extension(main_type)
        return guessed.lower() if guessed else UNKNOWN_EXTENSION

    def _detect_and_update_file_extension(self, file_path: Path) -> Path:
        with open(file_path, "rb") as file:
            buffer = file.read(_SNIFF_BYTES)
        mime_type = magic.from_buffer(buffer, mime=True)
        self.logger.debug("Detected mime type: " + mime_type + " for " + str(file_path))
        extension = MIME_TYPE_TO_EXTENSION_MAP.get(mime_type.lower()) or mimetypes.guess_extension(mime_type)
        if extension:
            self.logger.debug("Corrected extension from " + file_path.suffix + " to " + extension)
            return _with_suffix(file_path, extension)
        self.logger.debug("Failed to detect file extension from content of " + str(file_path))
        if "/" in mime_type:
            extension = "." + mime_type.rsplit("/", 1)[1]
            self.logger.debug("Fallback to last segment of the mime type as extension: " + extension)
            return _with_suffix(file_path, extension)
        self.logger.debug("Fallback to " + FALLBACK_EXTENSION + " as extension")
        return _with_suffix(file_path, FALLBACK_EXTENSION)

    def _should_retry(self, exc: BaseException) -> bool:
        if isinstance(exc, requests.HTTPError) and exc.response is not None:
            return exc.response.status_code in self.RETRYABLE_HTTP_STATUS_CODES
        return isinstance(exc, self.retry_config.retry_on_exceptions)

    def _request_failed(self, source: str, error: requests.RequestException) -> RequestFailedError:
        return request_failed(type(self).__name__, source, error)


def checked_deadline(setting: str, seconds: Any, component: str) -> float:
    """`seconds` as a deadline setting; InvalidInputError naming the setting when it bounds nothing."""
    try:
        return check_deadline_seconds(setting, seconds)
    except ValueError as error:
        raise InvalidInputError(str(error), component=component, error=error) from error


def request_failed(component: str, source: str, error: requests.RequestException) -> RequestFailedError:
    """The coded error for a failed HTTP request, the reason in brackets and the URL's secrets hidden,
    also in the errors it chains; it is raised as it is, its cause being ``error`` with those secrets hidden."""
    hidden = _hide_exchange_secrets(error, source)
    if isinstance(hidden, requests.HTTPError) and hidden.response is not None:
        reason = f"HTTP {hidden.response.status_code}"
    elif isinstance(
        hidden, DownloadTooLargeError | ContentRangeMismatchError | UnusableFileNameError | FetchDeadlineExceededError
    ):
        reason = str(hidden)
    else:
        reason = type(hidden).__name__
    failed = RequestFailedError(
        f"Could not download {redact_url(source)!r} ({reason}). "
        "Please check the URL and try again, or contact support if it keeps failing.",
        component=component,
        error=hidden,
    )
    failed.__cause__ = hidden
    return failed


def _hide_exchange_secrets(error: requests.RequestException, source: str) -> BaseException:
    """Hide the source's secrets, and those of every URL it was redirected to, in the error, the errors
    it chains and the requests and responses they keep; the error to raise in its place."""

    def hide(text: str) -> str:
        return hide_password(text, source)

    hidden = hide_in_error(error, hide)
    for current in error_chain(hidden):
        response = getattr(current, "response", None)
        exchanges = [*response.history, response] if isinstance(response, requests.Response) else []
        for answer in exchanges:
            answer.url = hide(answer.url or "")
            if "Location" in answer.headers:
                answer.headers["Location"] = hide(answer.headers["Location"])
        requests_made = [answer.request for answer in exchanges] + [getattr(current, "request", None)]
        for request in requests_made:
            if isinstance(request, requests.PreparedRequest):
                request.url = hide(request.url or "")
                for header in ("Authorization", "Proxy-Authorization"):
                    request.headers.pop(header, None)
    return hidden


def _range_start(response: requests.Response) -> int | None:
    match = _CONTENT_RANGE_START.match(response.headers.get("Content-Range", ""))
    return int(match.group(1)) if match else None


def _name_extension(filename: str) -> str:
    """The extension of the name's last component, whichever separator the server used."""
    last = re.split(r"[\\/]", filename)[-1]
    dot = last.rfind(".")
    return last[dot:] if dot > 0 else ""


def _is_plain_suffix(extension: str) -> bool:
    return not any(character in extension for character in ("/", "\\", "\x00"))


def _with_suffix(path: Path, extension: str) -> Path:
    if not _is_plain_suffix(extension):
        raise ValueError(f"Invalid file extension {extension!r}: it may hold no path separator")
    return path.with_suffix(extension)
