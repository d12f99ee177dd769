"""Shared utility functions for indexer submodules."""

from __future__ import annotations

import inspect
import logging
import math
from collections.abc import Callable, Mapping
from typing import Any, TypeVar

from kavo_datastore.core.filters import F, FilterExpression

from kavo_ferrant.indexer.constants import METADATA_CHUNK_ID_KEY, METADATA_FILE_ID_KEY
from kavo_ferrant.model.element import Element

__all__ = [
    "build_page_record",
    "check_page_params",
    "chunk_delete_result",
    "chunk_filter",
    "chunk_identity",
    "chunk_not_found_message",
    "delete_file_with_conflict_retries",
    "dict_to_hashable",
    "failure_result",
    "file_filter",
    "filter_kwargs_by_signature",
    "hashable_to_dict",
    "normalize_delete_response",
    "split_into_batches",
    "success_result",
]

T = TypeVar("T")


def dict_to_hashable(dict_obj: Mapping[str, Any]) -> frozenset[tuple[str, Any]]:
    """A hashable form of a settings dict whose equality ignores key order, nested dicts included."""
    return _freeze(dict_obj)


def hashable_to_dict(hashable: frozenset[tuple[str, Any]]) -> dict[str, Any]:
    """The dict of a hashable form; tuples come back as lists."""
    return _thaw(hashable)


def _freeze(value: Any) -> Any:
    if isinstance(value, dict):
        return frozenset((key, _freeze(value[key])) for key in sorted(value))
    if isinstance(value, list):
        return tuple(_freeze(item) for item in value)
    return value


def _thaw(value: Any) -> Any:
    if isinstance(value, frozenset):
        return {key: _thaw(item) for key, item in value}
    if isinstance(value, tuple):
        return [_thaw(item) for item in value]
    return value


def filter_kwargs_by_signature(target: Callable[..., Any], kwargs: Mapping[str, Any]) -> dict[str, Any]:
    """The entries of ``kwargs`` that ``target`` names as parameters, after checking its required ones."""
    signature, valid_params = _get_signature_and_valid_params(target)
    required = _get_required_params(signature, valid_params)
    missing = required - set(kwargs)
    if missing:
        raise ValueError(
            f"Missing required parameters: {missing}. Required parameters: {required}, Provided: {set(kwargs)}"
        )
    return {key: value for key, value in kwargs.items() if key in valid_params}


def _get_signature_and_valid_params(target: Callable[..., Any]) -> tuple[inspect.Signature, set[str]]:
    if inspect.isclass(target):
        signature = inspect.signature(target.__init__)
        excluded = {"self"}
    else:
        signature = inspect.signature(target)
        excluded = {"self"} if hasattr(target, "__self__") else set()
    return signature, set(signature.parameters) - excluded


def _get_required_params(signature: inspect.Signature, valid_params: set[str]) -> set[str]:
    variadic = (inspect.Parameter.VAR_POSITIONAL, inspect.Parameter.VAR_KEYWORD)
    return {
        name
        for name, parameter in signature.parameters.items()
        if name in valid_params and parameter.default is inspect.Parameter.empty and parameter.kind not in variadic
    }


def split_into_batches(full_list: list[T], batch_size: int) -> list[list[T]]:
    return [full_list[start : start + batch_size] for start in range(0, len(full_list), batch_size)]


def file_filter(file_id: str) -> FilterExpression:
    return F.eq(METADATA_FILE_ID_KEY, file_id)


def chunk_filter(chunk_id: str, file_id: str) -> FilterExpression:
    return F.and_(F.eq(METADATA_CHUNK_ID_KEY, chunk_id), F.eq(METADATA_FILE_ID_KEY, file_id))


def normalize_delete_response(response: Any) -> dict[str, Any]:
    """{"deleted", "version_conflicts"} of a store's delete answer; {} when it gave no mapping."""
    if not isinstance(response, Mapping):
        return {}
    return {"deleted": response.get("deleted"), "version_conflicts": int(response.get("version_conflicts", 0))}


def success_result(**extra: Any) -> dict[str, Any]:
    return {"success": True, "error_message": "", **extra}


def failure_result(message: str, **extra: Any) -> dict[str, Any]:
    return {"success": False, "error_message": message, **extra}


def delete_file_with_conflict_retries(
    delete: Callable[[], Mapping[str, Any]], file_id: str, total_attempts: int, logger: logging.Logger
) -> dict[str, Any]:
    """Run a file's delete-by-filter until the store reports no version conflicts, at most ``total_attempts`` times."""
    last_conflicts = 0
    for attempt in range(total_attempts):
        response = delete()
        last_conflicts = response.get("version_conflicts", 0)
        if last_conflicts == 0:
            logger.info("Deleted documents for file_id '%s'", file_id)
            return success_result()
        logger.warning(
            "Delete attempt %d/%d for file_id '%s' had %d version conflict(s) (deleted=%s); retrying...",
            attempt + 1,
            total_attempts,
            file_id,
            last_conflicts,
            response.get("deleted"),
        )
    return failure_result(
        f"Delete for file_id '{file_id}' still had {last_conflicts} version conflict(s) "
        f"after {total_attempts} attempt(s)."
    )


def chunk_delete_result(
    response: Mapping[str, Any], chunk_id: str, file_id: str, logger: logging.Logger
) -> dict[str, Any]:
    """The result of one chunk's delete-by-filter: a failure when the store skipped it for version conflicts."""
    version_conflicts = response.get("version_conflicts", 0)
    if version_conflicts > 0:
        logger.warning(
            "Delete-by-query skipped chunk '%s' in file_id '%s' (deleted=%s, version_conflicts=%d) "
            "due to conflicts='proceed'; the chunk was not deleted.",
            chunk_id,
            file_id,
            response.get("deleted"),
            version_conflicts,
        )
        return failure_result(
            f"Delete skipped for chunk '{chunk_id}' in file_id '{file_id}' due to {version_conflicts} "
            "version conflict(s); the chunk was concurrently modified and not deleted. Try again in a few seconds."
        )
    logger.info("Deleted chunk '%s' for file_id '%s'", chunk_id, file_id)
    return success_result()


def chunk_identity(element: Element) -> tuple[str, str]:
    """The chunk id and file id of an element, each required to be present and non-empty."""
    for key in ("chunk_id", "file_id"):
        if not getattr(element.metadata, key, None):
            raise ValueError(f"Missing required metadata field: '{key}'")
    return element.metadata.chunk_id, element.metadata.file_id


def check_page_params(page: int, size: int) -> None:
    if size <= 0:
        raise ValueError("size must be greater than 0")
    if page < 0:
        raise ValueError("page must be greater than or equal to 0")


def build_page_record(chunks: list[dict[str, Any]], page: int, size: int, total_chunks: int) -> dict[str, Any]:
    total_pages = math.ceil(total_chunks / size)
    return {
        "chunks": chunks,
        "pagination": {
            "page": page,
            "size": size,
            "total_chunks": total_chunks,
            "total_pages": total_pages,
            "has_next": page < total_pages - 1,
            "has_previous": page > 0,
        },
    }


def chunk_not_found_message(chunk_id: str, file_id: str) -> str:
    return f"Chunk not found for chunk_id '{chunk_id}' and file_id '{file_id}'"
