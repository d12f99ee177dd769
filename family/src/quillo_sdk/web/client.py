"""Asynchronous client of the Quillo web service, over httpx: its failures are httpx's own."""

from __future__ import annotations

from types import TracebackType
from typing import Any

import httpx

from quillo_sdk.web.models import GetWebPageRequest

__all__ = ["WebSearchClient"]


class WebSearchClient:
    """Use as ``async with WebSearchClient(base_url=...) as client``; authenticate before fetching."""

    def __init__(self, base_url: str) -> None:
        self._http = httpx.AsyncClient(base_url=base_url, timeout=None)
        self._access_token: str | None = None

    async def __aenter__(self) -> WebSearchClient:
        await self._http.__aenter__()
        return self

    async def __aexit__(
        self, exc_type: type[BaseException] | None, exc: BaseException | None, tb: TracebackType | None
    ) -> None:
        await self._http.__aexit__(exc_type, exc, tb)

    async def authenticate(self, token: str) -> None:
        response = await self._http.post("/v1/auth/token", json={"token": token})
        response.raise_for_status()
        self._access_token = response.json()["access_token"]

    async def fetch_web_page(self, request: GetWebPageRequest, timeout: float | None = None) -> Any:
        if self._access_token is None:
            raise RuntimeError("Call authenticate before fetch_web_page.")
        response = await self._http.post(
            "/v1/web/page",
            json=request.model_dump(),
            headers={"Authorization": f"Bearer {self._access_token}"},
            timeout=timeout,
        )
        response.raise_for_status()
        return response.json()
