"""Builds language-model invokers from a model id, credentials and settings."""

from __future__ import annotations

import os
from collections.abc import Mapping
from typing import Any

from kavo_core.utils.retry import RetryConfig

from kavo_inference.lm_invoker.base_lm_invoker import BaseLMInvoker
from kavo_inference.lm_invoker.deterministic_lm_invoker import DeterministicLMInvoker
from kavo_inference.lm_invoker.openai_compatible_lm_invoker import DEFAULT_TIMEOUT, OpenAICompatibleLMInvoker
from kavo_inference.schema import ModelId

__all__ = ["BASE_URL_ENV", "DETERMINISTIC_PROVIDER", "build_lm_invoker"]

DETERMINISTIC_PROVIDER = "deterministic"
BASE_URL_ENV = "KAVO_LM_BASE_URL"
_CONFIG_KEYS = ("base_url", "timeout", "retry_config", "default_hyperparameters", "response_schema")


def build_lm_invoker(
    model_id: str | ModelId,
    credentials: str | Mapping[str, str] | None = None,
    config: Mapping[str, Any] | None = None,
) -> BaseLMInvoker:
    """Build the invoker of ``model_id`` ("provider/model name" or a ``ModelId``).

    "deterministic/<name>" answers locally. Every other provider is reached through an
    OpenAI-compatible chat-completions service at ``config["base_url"]``, else at the address in
    the environment variable ``KAVO_LM_BASE_URL``. ``credentials`` is the API key, or a mapping
    holding it under "api_key". ``config`` may hold ``timeout``, ``retry_config`` (a
    ``RetryConfig`` or its fields), ``default_hyperparameters`` and ``response_schema``.
    """
    parsed = model_id if isinstance(model_id, ModelId) else _parse_model_id(model_id)
    settings = _checked_config(config, parsed)
    if parsed.provider == DETERMINISTIC_PROVIDER:
        return DeterministicLMInvoker(str(parsed), parsed.name)
    base_url = settings.get("base_url") or os.environ.get(BASE_URL_ENV)
    if not base_url:
        raise ValueError(
            f"No service address for model '{parsed}': set config['base_url'] or the environment "
            f"variable {BASE_URL_ENV}, for example 'http://127.0.0.1:8000/v1'."
        )
    return OpenAICompatibleLMInvoker(
        str(parsed),
        base_url=base_url,
        api_key=_api_key(credentials, parsed),
        timeout=settings.get("timeout") or DEFAULT_TIMEOUT,
        retry_config=_retry_config(settings.get("retry_config")),
        default_hyperparameters=settings.get("default_hyperparameters"),
        response_schema=settings.get("response_schema"),
    )


def _parse_model_id(model_id: Any) -> ModelId:
    if not isinstance(model_id, str):
        raise ValueError(
            f"model_id must be 'provider/model name' or a ModelId, got {type(model_id).__name__}: {model_id!r}"
        )
    return ModelId.from_string(model_id)


def _checked_config(config: Mapping[str, Any] | None, model_id: ModelId) -> Mapping[str, Any]:
    if config is None:
        return {}
    if not isinstance(config, Mapping):
        raise ValueError(f"config of model '{model_id}' must be a mapping, got {type(config).__name__}")
    unknown = sorted(str(key) for key in config if key not in _CONFIG_KEYS)
    if unknown:
        raise ValueError(
            f"Unknown config keys for model '{model_id}': {', '.join(unknown)}; "
            f"accepted are {', '.join(_CONFIG_KEYS)}."
        )
    return config


def _api_key(credentials: str | Mapping[str, str] | None, model_id: ModelId) -> str | None:
    if credentials is None or isinstance(credentials, str):
        return credentials or None
    if isinstance(credentials, Mapping) and isinstance(credentials.get("api_key"), str):
        return credentials["api_key"] or None
    raise ValueError(
        f"credentials of model '{model_id}' must be an API key string or a mapping with the key 'api_key'"
    )


def _retry_config(value: RetryConfig | Mapping[str, Any] | None) -> RetryConfig | None:
    if value is None or isinstance(value, RetryConfig):
        return value
    return RetryConfig.model_validate(value)
