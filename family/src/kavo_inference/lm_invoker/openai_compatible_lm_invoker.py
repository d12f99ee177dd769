"""An invoker that speaks the OpenAI-compatible chat-completions protocol over HTTP."""

from __future__ import annotations

import asyncio
import functools
import json
import ssl
import threading
import weakref
from collections.abc import AsyncIterator, Mapping, Sequence
from typing import Any

import aiohttp
import httpx
from kavo_core.utils.retry import RetryConfig
from pydantic import BaseModel

from kavo_inference.lm_invoker.base_lm_invoker import BaseLMInvoker
from kavo_inference.schema import Attachment, LMOutput

__all__ = ["DEFAULT_TIMEOUT", "LMInvocationError", "OpenAICompatibleLMInvoker"]

DEFAULT_TIMEOUT = 60.0
_RESERVED_BODY_KEYS = frozenset({"model", "messages", "response_format"})


class LMInvocationError(Exception):
    """A chat-completions request that failed; ``status_code`` is None when no answer came."""

    def __init__(self, message: str, status_code: int | None = None) -> None:
        super().__init__(message)
        self.status_code = status_code


class OpenAICompatibleLMInvoker(BaseLMInvoker):
    """Posts to ``{base_url}/chat/completions`` with one HTTP session kept per event loop.

    The key goes out as a bearer token and appears in no repr, log line or error text. With a
    ``retry_config``, answers 429 and 5xx, time-outs and the config's own error types are tried
    again; without one, the first failure is final.
    """

    def __init__(
        self,
        model_id: str,
        base_url: str,
        api_key: str | None = None,
        timeout: float = DEFAULT_TIMEOUT,
        retry_config: RetryConfig | None = None,
        default_hyperparameters: Mapping[str, Any] | None = None,
        response_schema: type[BaseModel] | Mapping[str, Any] | None = None,
    ) -> None:
        super().__init__(model_id)
        self.base_url = base_url.rstrip("/")
        self.retry_config = retry_config
        self.timeout = retry_config.timeout if retry_config and retry_config.timeout else timeout
        self.default_hyperparameters = dict(default_hyperparameters or {})
        reserved = sorted(_RESERVED_BODY_KEYS & self.default_hyperparameters.keys())
        if reserved:
            raise ValueError(f"default_hyperparameters must not set {', '.join(reserved)}; the invoker writes them")
        self.response_format = _response_format(response_schema) if response_schema is not None else None
        self._api_key = api_key
        self._sessions: weakref.WeakKeyDictionary[asyncio.AbstractEventLoop, _LoopSession] = weakref.WeakKeyDictionary()
        self._sessions_lock = threading.Lock()

    def __repr__(self) -> str:
        return f"{type(self).__name__}(model_id={self.model_id!r}, base_url={self.base_url!r})"

    async def invoke(
        self, system_prompt: str, user_prompt: str, attachments: Sequence[Attachment] | None = None
    ) -> LMOutput:
        body = self._request_body(system_prompt, user_prompt, attachments or ())
        session = await self._loop_session()
        retries = self.retry_config.max_retries if self.retry_config else 0
        for retry_number in range(retries + 1):
            try:
                payload = await self._post(session, body)
                return self._output(payload)
            except Exception as error:
                if retry_number == retries or not self._is_transient(error):
                    raise
                await asyncio.sleep(self.retry_config.delay_before_retry(retry_number + 1))
        raise AssertionError("unreachable")

    def _request_body(self, system_prompt: str, user_prompt: str, attachments: Sequence[Attachment]) -> dict:
        messages: list[dict[str, Any]] = []
        if system_prompt:
            messages.append({"role": "system", "content": system_prompt})
        content: list[dict[str, Any]] = [{"type": "text", "text": user_prompt}]
        content += [{"type": "image_url", "image_url": {"url": item.as_url()}} for item in attachments]
        messages.append({"role": "user", "content": content})
        body: dict[str, Any] = {"model": self.model_id, "messages": messages, **self.default_hyperparameters}
        if self.response_format is not None:
            body["response_format"] = self.response_format
        return body

    async def _post(self, session: aiohttp.ClientSession, body: dict) -> Any:
        url = f"{self.base_url}/chat/completions"
        headers = {"Authorization": f"Bearer {self._api_key}"} if self._api_key else {}
        try:
            async with session.post(url, json=body, headers=headers) as response:
                status, content = response.status, await response.read()
        except TimeoutError as error:
            raise LMInvocationError(f"Language-model request to {url} timed out after {self.timeout} s") from error
        except aiohttp.ClientError as error:
            raise LMInvocationError(f"Language-model request to {url} failed: {type(error).__name__}") from error
        if status >= 400:
            raise LMInvocationError(
                f"Language-model request to {url} for model '{self.model_id}' failed with status "
                f"{status}: {_error_text(content)}",
                status_code=status,
            )
        try:
            return json.loads(content)
        except ValueError:
            raise LMInvocationError(f"Language-model service at {url} answered with no JSON") from None

    def _output(self, payload: Any) -> LMOutput:
        try:
            content = payload["choices"][0]["message"]["content"]
        except (KeyError, IndexError, TypeError):
            raise LMInvocationError(
                f"Language-model service at {self.base_url} answered without choices[0].message.content"
            ) from None
        text = content if isinstance(content, str) else ""
        structured = _json_object(text) if self.response_format is not None else None
        return LMOutput(text=text, structured_output=structured)

    def _is_transient(self, error: Exception) -> bool:
        if isinstance(error, LMInvocationError):
            cause = error.__cause__
            if isinstance(cause, TimeoutError):
                return True
            status = error.status_code
            if status is not None and (status == 429 or status >= 500):
                return True
        return bool(self.retry_config.retry_on_exceptions) and isinstance(
            error.__cause__ or error, self.retry_config.retry_on_exceptions
        )

    async def _loop_session(self) -> _LoopSession:
        loop = asyncio.get_running_loop()
        with self._sessions_lock:
            session = self._sessions.get(loop)
            created = session is None
            if created:
                session = self._sessions[loop] = _LoopSession(self.timeout)
        if created:
            await anext(session.lifetime)
        return session.session


class _LoopSession:
    """The HTTP session of one event loop: its connections are kept alive between requests and
    a request costs a fraction of what a general-purpose client's pool bookkeeping does."""

    def __init__(self, timeout: float) -> None:
        self.timeout = timeout
        self.session: aiohttp.ClientSession | None = None
        self.lifetime = self._closed_with_the_loop()

    async def _closed_with_the_loop(self) -> AsyncIterator[None]:
        # The loop closes its live async generators when it shuts down (asyncio.run does), which
        # closes the session's connections on the loop that opened them.
        self.session = aiohttp.ClientSession(
            timeout=aiohttp.ClientTimeout(total=None, connect=self.timeout, sock_read=self.timeout),
            connector=aiohttp.TCPConnector(limit=0, ssl=_ssl_context()),
        )
        try:
            yield None
        finally:
            await self.session.close()


@functools.cache
def _ssl_context() -> ssl.SSLContext:
    # Loading the certificate store is most of what a new client costs; every client shares one.
    return httpx.create_ssl_context()


def _response_format(schema: type[BaseModel] | Mapping[str, Any]) -> dict[str, Any]:
    if isinstance(schema, type) and issubclass(schema, BaseModel):
        name, json_schema = schema.__name__, schema.model_json_schema(by_alias=True)
    elif isinstance(schema, Mapping):
        name, json_schema = str(schema.get("title", "response")), dict(schema)
    else:
        raise ValueError(
            f"response_schema must be a pydantic model class or a JSON schema mapping, got {type(schema).__name__}"
        )
    return {"type": "json_schema", "json_schema": {"name": name, "schema": json_schema, "strict": True}}


def _json_object(text: str) -> dict[str, Any] | None:
    try:
        value = json.loads(text)
    except ValueError:
        return None
    return value if isinstance(value, dict) else None


def _error_text(content: bytes) -> str:
    try:
        payload = json.loads(content)
    except ValueError:
        return content.decode("utf-8", "replace")[:200]
    message = payload.get("error", {}).get("message") if isinstance(payload, dict) else None
    return str(message or payload)[:200]
