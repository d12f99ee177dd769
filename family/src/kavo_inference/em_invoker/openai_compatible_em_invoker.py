"""An invoker that speaks the OpenAI-compatible embeddings protocol over HTTP."""

from __future__ import annotations

from typing import Any

import httpx

from kavo_inference.em_invoker.base_em_invoker import BaseEMInvoker
from kavo_inference.schema import Vector

__all__ = ["DEFAULT_TIMEOUT", "OpenAICompatibleEMInvoker"]

DEFAULT_TIMEOUT = 30.0


class OpenAICompatibleEMInvoker(BaseEMInvoker):
    """Posts the texts to ``{base_url}/embeddings`` and reads one embedding per text.

    Connection and time-out failures surface as httpx's own errors so that callers can retry
    them; an error status surfaces as ``httpx.HTTPStatusError``. The API key is sent as a
    bearer token and kept out of the invoker's repr.
    """

    def __init__(
        self,
        model_name: str,
        base_url: str | None = None,
        api_key: str | None = None,
        timeout: float = DEFAULT_TIMEOUT,
        dimensions: int | None = None,
    ) -> None:
        if not base_url:
            raise ValueError(
                "The OpenAI-compatible embedder needs the service address; "
                "set config['base_url'], for example 'http://127.0.0.1:8000/v1'."
            )
        super().__init__(model_name)
        self.base_url = base_url.rstrip("/")
        self.timeout = timeout
        self.dimensions = dimensions
        self._api_key = api_key

    def __repr__(self) -> str:
        return f"{type(self).__name__}(model_name={self.model_name!r}, base_url={self.base_url!r})"

    async def invoke(self, inputs: list[str]) -> list[Vector]:
        if not inputs:
            return []
        body: dict[str, Any] = {"model": self.model_name, "input": list(inputs), "encoding_format": "float"}
        if self.dimensions is not None:
            body["dimensions"] = self.dimensions
        headers = {"Authorization": f"Bearer {self._api_key}"} if self._api_key else {}
        # A client per call: the callers run each call on an event loop of its own.
        async with httpx.AsyncClient(timeout=self.timeout) as client:
            response = await client.post(f"{self.base_url}/embeddings", json=body, headers=headers)
        response.raise_for_status()
        return _vectors_in_input_order(response.json(), len(inputs))


def _vectors_in_input_order(payload: Any, expected: int) -> list[Vector]:
    data = payload.get("data") if isinstance(payload, dict) else None
    if not isinstance(data, list) or len(data) != expected:
        count = len(data) if isinstance(data, list) else "no"
        raise ValueError(
            f"The embeddings service answered with {count} embeddings for {expected} inputs; "
            "check that the service speaks the OpenAI-compatible embeddings protocol."
        )
    ordered = sorted(data, key=lambda item: item.get("index", 0))
    return [[float(x) for x in item["embedding"]] for item in ordered]
