"""Downloads a Google Drive file through the Nexory connector service."""

from __future__ import annotations

import os
import re
import uuid
from collections.abc import Mapping
from typing import Any

from kavo_core.logging import LoggerManager
from nexory_sdk.connector import Nexory
from nexory_sdk.models.file import ConnectorFile

from kavo_ferrant.downloader.base_downloader import BaseDownloader
from kavo_ferrant.downloader.exceptions import IntegrationNotFoundError, InvalidInputError, RequestFailedError
from kavo_ferrant.downloader.file_names import fit_name, split_extension
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.url_credentials import redact_url

CREDENTIAL_NAMES = ("api_base_url", "api_key", "identifier", "secret")
GOOGLE_DRIVE = "google_drive"

_ID = r"([a-zA-Z0-9_-]+)"
FILE_ID_PATTERNS = (
    re.compile(r"https?://drive\.google\.com/file/d/" + _ID),
    re.compile(r"https?://drive\.google\.com/open\?id=" + _ID),
    re.compile(r"https?://drive\.google\.com/uc\?id=" + _ID),
    re.compile(r"https?://docs\.google\.com/(?:document|spreadsheets|presentation|drawings)/d/" + _ID),
    re.compile(r"^([a-zA-Z0-9_-]{20,})$"),
)


class GoogleDriveDownloader(BaseDownloader):
    """One Drive file (by id or link) into a folder; the four connector settings come all or none."""

    @normalize_errors
    def __init__(
        self,
        api_base_url: str | None = None,
        api_key: str | None = None,
        identifier: str | None = None,
        secret: str | None = None,
    ) -> None:
        missing = _missing(api_base_url, api_key, identifier, secret)
        if missing and len(missing) < len(CREDENTIAL_NAMES):
            raise InvalidInputError(
                "Google Drive downloader got only some Nexory credentials (missing " + ", ".join(missing) + "). "
                "Please set all four, or none and pass them when calling download.",
                component=type(self).__name__,
            )
        self.default_api_base_url = api_base_url
        self.default_api_key = api_key
        self.default_identifier = identifier
        self.default_secret = secret
        self.logger = LoggerManager().get_logger(__name__)

    @normalize_errors
    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        credentials = self._resolve_credentials(*(kwargs.get(name) for name in CREDENTIAL_NAMES))
        export_format = kwargs.get("export_format")
        file_id = self._extract_file_id_from_source(source)
        if file_id is None:
            raise InvalidInputError(
                f"{redact_url(source)!r} is not a valid Google Drive file link or file ID. "
                "Please use a Google Drive file ID "
                "or a link to a Drive file, Google Doc, Sheet, Slide, or Drawing, and try again.",
                component=type(self).__name__,
            )
        token, connector = self._authenticate(*credentials)
        self.logger.info(
            "Downloading file from Google Drive with ID: " + file_id + " with export format: " + str(export_format)
        )
        os.makedirs(output, exist_ok=True)
        self.logger.debug("Calling Nexory to download file from Google Drive with ID: " + file_id)
        parameters: dict[str, Any] = {"id": file_id}
        if export_format:
            parameters["export_format"] = export_format
        items = connector.action("download_file").params(parameters).token(token).run().get_all_items()
        self.logger.debug("Received " + str(len(items)) + " item(s) from Google Drive")
        if not items:
            raise RequestFailedError(
                f"Google Drive download failed for file ID {file_id!r} (no file was returned). Please check that "
                "the file exists and that you have access to it, or contact support if it keeps failing.",
                component=type(self).__name__,
            )
        return self._write_items(items, file_id, output)

    def _write_items(self, items: list[Any], file_id: str, output: str) -> list[str]:
        written: list[str] = []
        saved_paths: list[str] = []
        try:
            for item in items:
                connector_file = self._extract_connector_file(item, file_id)
                path = os.path.join(output, _output_name(connector_file.filename, file_id))
                # Listed before the write, so that a write that fails half-way is removed too.
                saved_paths.append(path)
                with open(path, "wb") as file:
                    file.write(connector_file.file)
                self.logger.info("Successfully downloaded file: " + path)
                written.append(path)
        except Exception:
            self._cleanup_files_on_error(saved_paths)
            raise
        return written

    def _extract_connector_file(self, item: Mapping[str, Any], file_id: str) -> ConnectorFile:
        data = item.get("data")
        if isinstance(data, ConnectorFile):
            return data
        error = data.get("error") if isinstance(data, Mapping) else None
        if not isinstance(error, Mapping):
            error = {}
        cause = ": ".join(str(error[key]) for key in ("type", "message") if error.get(key))
        self.logger.warning("Failed to extract connector file from item: " + str(item))
        if not cause:
            cause = f"the connector returned {data!r}"
        raise RequestFailedError(
            f"Google Drive download failed for file ID {file_id!r} ({cause}). Please check that the file exists "
            "and that you have access to it, or contact support if it keeps failing.",
            component=type(self).__name__,
        )

    def _resolve_credentials(
        self,
        runtime_api_base_url: str | None,
        runtime_api_key: str | None,
        runtime_identifier: str | None,
        runtime_secret: str | None,
    ) -> tuple[Any, Any, Any, Any]:
        runtime = (runtime_api_base_url, runtime_api_key, runtime_identifier, runtime_secret)
        missing = _missing(*runtime)
        defaults_set = self.default_api_key is not None
        if not missing:
            return runtime
        if len(missing) == len(CREDENTIAL_NAMES) and defaults_set:
            return (self.default_api_base_url, self.default_api_key, self.default_identifier, self.default_secret)
        if defaults_set:
            raise InvalidInputError(
                "Google Drive download got only some Nexory credentials (missing " + ", ".join(missing) + "). "
                "Please pass all four, or none to use the ones set when creating the downloader.",
                component=type(self).__name__,
            )
        raise InvalidInputError(
            "Google Drive download is missing " + ", ".join(missing) + ". "
            "Please pass api_base_url, api_key, identifier, and secret when calling download.",
            component=type(self).__name__,
        )

    def _authenticate(self, api_base_url: str, api_key: str, identifier: str, secret: str) -> tuple[str, Any]:
        client = Nexory(api_key=api_key, api_base_url=api_base_url)
        user = client.authenticate(identifier, secret)
        if not client.user_has_integration(GOOGLE_DRIVE, user.token):
            raise IntegrationNotFoundError(
                "Nexory user " + identifier + " does not have Google Drive integration. "
                "Please connect Google Drive and try again.",
                component=type(self).__name__,
            )
        connector = client.connect(GOOGLE_DRIVE)
        return user.token, connector

    def _extract_file_id_from_source(self, source: str) -> str | None:
        for pattern in FILE_ID_PATTERNS:
            match = pattern.search(source)
            if match:
                file_id = match.group(1)
                self.logger.debug("Extracted file ID: " + file_id + " from source: " + redact_url(source))
                return file_id
        self.logger.debug("Could not extract Google Drive file ID from source: " + redact_url(source))
        return None

    def _cleanup_files_on_error(self, saved_paths: list[str]) -> None:
        for path in saved_paths:
            try:
                if os.path.exists(path):
                    os.remove(path)
                    self.logger.debug("Cleaned up file: " + path)
            except Exception as error:
                self.logger.warning("Failed to clean up file " + path + ": " + str(error))


def _missing(*values: Any) -> list[str]:
    return [name for name, value in zip(CREDENTIAL_NAMES, values, strict=True) if value is None]


def _output_name(filename: str | None, file_id: str) -> str:
    """A random prefix and the last component of the connector's name (or the file id), fitted to 255 bytes."""
    safe_name = os.path.basename((filename or file_id).replace("\\", "/")) or file_id
    stem, extension = split_extension(safe_name)
    return fit_name(uuid.uuid4().hex[:8] + "_", stem, extension)
