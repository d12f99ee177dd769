"""Builds embedding-model invokers from a model id, credentials and settings."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

from kavo_inference.em_invoker import BaseEMInvoker, DeterministicEMInvoker, OpenAICompatibleEMInvoker

__all__ = ["DETERMINISTIC_PROVIDER", "OPENAI_COMPATIBLE_PROVIDER", "build_em_invoker"]

OPENAI_COMPATIBLE_PROVIDER = "openai-compatible"
DETERMINISTIC_PROVIDER = "deterministic"


def build_em_invoker(
    model_id: str,
    credentials: str | None = None,
    config: Mapping[str, Any] | None = None,
) -> BaseEMInvoker:
    """Build the invoker named by ``model_id``, written "provider/model name".

    "openai-compatible/<model>" takes the API key as ``credentials`` and ``base_url``, ``timeout``
    and ``dimensions`` from ``config``; "deterministic/<name>" takes ``dimensions`` from ``config``.
    """
    provider, separator, model_name = str(model_id).partition("/")
    if not separator or not model_name:
        raise ValueError(
            f"Invalid model_id {model_id!r}: write it as 'provider/model name', "
            f"for example '{DETERMINISTIC_PROVIDER}/hash-256'."
        )
    settings = dict(config or {})
    if provider == OPENAI_COMPATIBLE_PROVIDER:
        return OpenAICompatibleEMInvoker(model_name, api_key=credentials, **settings)
    if provider == DETERMINISTIC_PROVIDER:
        return DeterministicEMInvoker(model_name, **settings)
    raise ValueError(
        f"Unknown embedding provider {provider!r} in model_id {model_id!r}; "
        f"use '{OPENAI_COMPATIBLE_PROVIDER}' or '{DETERMINISTIC_PROVIDER}'."
    )
