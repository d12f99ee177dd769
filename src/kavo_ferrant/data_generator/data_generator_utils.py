"""Helpers shared by the data generators."""

from __future__ import annotations

import hashlib
import json
from collections.abc import Mapping
from typing import Any

from kavo_core.utils.retry import RetryConfig

from kavo_ferrant.model.element_metadata import ElementMetadata

__all__ = ["compact_json", "lm_invoker_kwargs", "metadata_has_key", "metadata_value", "model_settings_key", "sha256_hex"]


def metadata_has_key(metadata: ElementMetadata, key: str) -> bool:
    """Whether ``key`` was given or set on ``metadata``, whatever its value (None included)."""
    return key in type(metadata).model_fields or key in (metadata.__pydantic_extra__ or {})


def metadata_value(metadata: ElementMetadata, key: str, default: Any = None) -> Any:
    """The value of the field or extra key ``key``, else ``default``: getattr with a default, minus
    the exception that pydantic raises and catches for every missing key."""
    if key in type(metadata).model_fields:
        return getattr(metadata, key)
    return (metadata.__pydantic_extra__ or {}).get(key, default)


def compact_json(value: Any, sort_keys: bool = True) -> str:
    """JSON without blanks, with sorted keys and non-ASCII characters escaped."""
    return json.dumps(value, separators=(",", ":"), sort_keys=sort_keys, ensure_ascii=True)


def sha256_hex(text: str) -> str:
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def model_settings_key(
    model_id: Any,
    system_prompt: Any,
    user_prompt: Any,
    retry_config: Mapping[str, Any],
    default_hyperparameters: Mapping[str, Any],
    api_key: str | None,
) -> str:
    """The cache key of a model stack of the caption and rewrite generators."""
    settings = [
        model_id,
        system_prompt,
        user_prompt,
        compact_json(retry_config),
        compact_json(default_hyperparameters),
        api_key,
    ]
    return sha256_hex(compact_json(settings, sort_keys=False))


def lm_invoker_kwargs(
    model_id: Any,
    retry_config: Mapping[str, Any],
    default_hyperparameters: Mapping[str, Any],
    api_key: str | None,
) -> dict[str, Any]:
    """The ``build_lm_invoker`` arguments: credentials only when known, ``config`` only when non-empty."""
    kwargs: dict[str, Any] = {"model_id": model_id}
    if api_key is not None:
        kwargs["credentials"] = api_key
    if retry_config:
        kwargs.setdefault("config", {})["retry_config"] = RetryConfig(**retry_config)
    if default_hyperparameters:
        kwargs.setdefault("config", {})["default_hyperparameters"] = default_hyperparameters
    return kwargs
