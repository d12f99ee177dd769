"""HTTP client of the Nexory connector service.

An action's answer is one part or a ``multipart/mixed`` body of several; a JSON part (a result
or an error envelope) is decoded, any other part becomes a ``ConnectorFile``. Running an action
does not raise on an error status: the error envelope arrives as an item.
"""

from __future__ import annotations

import json
from dataclasses import dataclass
from email.parser import BytesParser
from email.policy import HTTP
from typing import Any

import requests

from nexory_sdk.models.file import ConnectorFile

__all__ = ["Connector", "ConnectorAction", "ConnectorResponse", "Nexory", "NexoryError", "User"]


class NexoryError(Exception):
    """The connector service refused a call of the client itself (authentication, integrations)."""


@dataclass
class User:
    identifier: str
    token: str


class Nexory:
    def __init__(self, api_key: str, api_base_url: str) -> None:
        self.api_base_url = api_base_url.rstrip("/")
        self._session = requests.Session()
        self._session.headers["x-api-key"] = api_key

    def authenticate(self, identifier: str, secret: str) -> User:
        answer = self._call("POST", "/v1/users/authenticate", json={"identifier": identifier, "secret": secret})
        return User(identifier=identifier, token=answer["token"])

    def user_has_integration(self, integration: str, token: str) -> bool:
        answer = self._call("GET", f"/v1/integrations/{integration}", token=token)
        return bool(answer.get("connected"))

    def connect(self, integration: str) -> Connector:
        return Connector(self, integration)

    def _call(self, method: str, path: str, token: str | None = None, **kwargs: Any) -> Any:
        response = self._send(method, path, token, **kwargs)
        if response.status_code >= 400:
            raise NexoryError(f"The connector service answered HTTP {response.status_code} to {method} {path}")
        return response.json()

    def _send(self, method: str, path: str, token: str | None, **kwargs: Any) -> requests.Response:
        headers = {"Authorization": f"Bearer {token}"} if token else {}
        return self._session.request(method, self.api_base_url + path, headers=headers, **kwargs)


class Connector:
    def __init__(self, client: Nexory, integration: str) -> None:
        self._client = client
        self.integration = integration

    def action(self, name: str) -> ConnectorAction:
        return ConnectorAction(self._client, self.integration, name)


class ConnectorAction:
    def __init__(self, client: Nexory, integration: str, name: str) -> None:
        self._client = client
        self._path = f"/v1/connectors/{integration}/actions/{name}"
        self._params: dict[str, Any] = {}
        self._token: str | None = None

    def params(self, params: dict[str, Any]) -> ConnectorAction:
        self._params = dict(params)
        return self

    def token(self, token: str) -> ConnectorAction:
        self._token = token
        return self

    def run(self) -> ConnectorResponse:
        return ConnectorResponse(self._client._send("POST", self._path, self._token, json=self._params))


class ConnectorResponse:
    def __init__(self, response: requests.Response) -> None:
        self.status_code = response.status_code
        self._content_type = response.headers.get("Content-Type", "")
        self._disposition = response.headers.get("Content-Disposition", "")
        self._body = response.content

    def get_all_items(self) -> list[dict[str, Any]]:
        if self._content_type.startswith("multipart/"):
            head = f"Content-Type: {self._content_type}\r\n\r\n".encode()
            message = BytesParser(policy=HTTP).parsebytes(head + self._body)
            return [_item(part) for part in message.iter_parts()]
        if not self._body:
            return []
        head = f"Content-Disposition: {self._disposition}\r\n\r\n".encode()
        filename = BytesParser(policy=HTTP).parsebytes(head, headersonly=True).get_filename()
        return [_item_from(self._content_type, filename, self._body)]


def _item(part: Any) -> dict[str, Any]:
    return _item_from(part.get_content_type(), part.get_filename(), part.get_payload(decode=True) or b"")


def _item_from(content_type: str, filename: str | None, body: bytes) -> dict[str, Any]:
    if content_type.split(";")[0].strip() == "application/json":
        return {"data": json.loads(body)}
    return {"data": ConnectorFile(filename=filename, file=body, content_type=content_type)}
