"""Utility functions for vector database indexer operations."""

from __future__ import annotations

import inspect
from collections.abc import Callable, Mapping
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager
from kavo_datastore.data_store import BaseDataStore
from kavo_inference import BaseEMInvoker

from kavo_ferrant.indexer.utils import filter_kwargs_by_signature

__all__ = ["create_datastore_instance", "redact_em_invoker_kwargs"]

logger = LoggerManager().get_logger(__name__)

EM_INVOKER_CONFIG_KEY = "em_invoker"
CREDENTIALS_KEY = "credentials"


def redact_em_invoker_kwargs(em_invoker_kwargs: Mapping[str, Any]) -> dict[str, Any]:
    """A shallow copy of the embedding settings without their top-level credentials."""
    redacted = dict(em_invoker_kwargs)
    redacted.pop(CREDENTIALS_KEY, None)
    return redacted


def create_datastore_instance(
    em_invoker: BaseEMInvoker, db_config: Mapping[str, Any], data_store_class: type[BaseDataStore]
) -> BaseDataStore:
    """Build a store from one flat settings dict and switch its vector and full-text capabilities on."""
    settings = dict(db_config)
    settings[EM_INVOKER_CONFIG_KEY] = em_invoker
    _validate_datastore_kwargs(data_store_class, settings)
    instance = data_store_class(**filter_kwargs_by_signature(data_store_class, settings))
    instance.with_vector(**filter_kwargs_by_signature(instance.with_vector, settings))
    instance.with_fulltext(**filter_kwargs_by_signature(instance.with_fulltext, settings))
    return instance


def _validate_datastore_kwargs(data_store_class: type[BaseDataStore], db_config: Mapping[str, Any]) -> None:
    class_name = data_store_class.__name__
    constructor_takes_any, constructor_params = _analyze_signature(data_store_class.__init__)
    try:
        with_vector = data_store_class.with_vector
    except AttributeError:
        raise ValueError(f"{class_name} must have a 'with_vector' method") from None
    with_vector_takes_any, with_vector_params = _analyze_signature(with_vector)
    if constructor_takes_any or with_vector_takes_any:
        logger.debug("Data store class %s or with_vector() method accepts **kwargs", class_name)
        return
    extra = set(db_config) - (constructor_params | with_vector_params)
    if extra:
        raise ValueError(
            f"Invalid parameters for {class_name} or with_vector(): {extra}. "
            f"Valid parameters for datastore class: {constructor_params}. "
            f"Valid parameters for with_vector(): {with_vector_params}"
        )


def _analyze_signature(method: Callable[..., Any]) -> tuple[bool, set[str]]:
    parameters = inspect.signature(method).parameters.values()
    takes_any = any(parameter.kind is inspect.Parameter.VAR_KEYWORD for parameter in parameters)
    return takes_any, {parameter.name for parameter in parameters} - {"self"}
