"""A chain of loaders over one source, with an optional cache of the joint result."""

from __future__ import annotations

import asyncio
import inspect
import os
import re
import reprlib
from collections.abc import Callable
from typing import Any

from kavo_core.exceptions import BaseError
from kavo_core.logging import LoggerManager
from kavo_datastore.cache.hybrid_cache.hybrid_cache import BaseHybridCache
from kavo_datastore.cache.hybrid_cache.utils import generate_cache_key

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.file_utils import taking_path_objects

# A string form that holds a memory address says nothing stable about an object.
_ADDRESS_LIKE_PATTERN = r"0x[0-9a-fA-F]+|<[^>]{0,100}object[^>]{0,100}>|<[^>]{0,100}at[^>]{0,100}>"


class PipelineLoader:
    """Runs its loaders in insertion order, each on the previous one's output."""

    @normalize_errors
    def __init__(self, cache_data_store: BaseHybridCache | None = None) -> None:
        self.loaders: list[BaseLoader] = []
        self.cache_data_store = cache_data_store
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self._cache_failure_warned = False

    @normalize_errors
    def add_loader(self, loader: BaseLoader) -> None:
        self.loaders.append(loader)

    @normalize_errors
    @taking_path_objects
    def load(self, source: str | os.PathLike[str], **kwargs: Any) -> Any:
        """Run the chain over `source` (a path object is read as its string); keyword arguments reach every
        loader and the cache key.

        `ttl` is also handed to the cache's `store`. A failing cache never fails the load.
        """
        cache_key = None
        if self.cache_data_store:
            cache_key, cached = self._retrieve_cached(source, kwargs)
            if cached:
                return cached

        loaded_elements: Any = []
        for loader in self.loaders:
            try:
                loaded_elements = loader.load(source=source, loaded_elements=loaded_elements, **kwargs)
            except BaseError:
                raise
            except Exception as error:
                raise self._loader_failure(loader, source, error) from error

        if self.cache_data_store and cache_key:
            self._store_cached(source, cache_key, loaded_elements, kwargs.get("ttl"))
        return loaded_elements

    def _loader_failure(self, loader: BaseLoader, source: Any, error: Exception) -> UnexpectedError:
        """The library's error for a loader's own failure, naming the loader, the source and the cause."""
        shown = repr(source) if isinstance(source, str) else reprlib.repr(source)
        message = (
            f"The loader {type(loader).__name__} failed on {shown}: {type(error).__name__}: {error}. "
            "Check that the file is readable and of a type this loader reads, or use another loader for it."
        )
        self.logger.warning(message, exc_info=error)
        return UnexpectedError(message, component=type(self).__name__, error=error)

    def _retrieve_cached(self, source: Any, kwargs: dict[str, Any]) -> tuple[Any, Any]:
        """Return the cache key (None when it cannot be built) and the cached value."""
        try:
            cache_key_prefix = self._get_pipeline_loader_cache_key_prefix(**kwargs)
            self.logger.debug("Generating cache key from pipeline loader configuration")
            cache_key = generate_cache_key(source, cache_key_prefix)
        except Exception as error:
            self.logger.info(f"Failed to generate cache key for {source} due to {error}")
            return None, None
        try:
            cached = _run_to_completion(self.cache_data_store.retrieve, cache_key)
        except Exception as error:
            self.logger.info(
                f"Failed to retrieve cache for {source} with cache key: {cache_key} due to {error}"
            )
            self._warn_cache_failure(error)
            return cache_key, None
        if not cached:
            return cache_key, None
        if not _is_element_list(cached):
            self.logger.info(
                f"Ignoring cache for {source} with cache key: {cache_key}: it holds "
                f"{reprlib.repr(cached)}, not a list of element dicts"
            )
            return cache_key, None
        self.logger.info(f"Cache found for {source} with cache key: {cache_key}")
        return cache_key, cached

    def _store_cached(self, source: Any, cache_key: Any, loaded_elements: Any, ttl: Any) -> None:
        self.logger.info(f"Storing cache for {source} with cache key: {cache_key}")
        try:
            _run_to_completion(self.cache_data_store.store, cache_key, loaded_elements, ttl)
        except Exception as error:
            self.logger.info(
                f"Failed to store cache for {source} with cache key: {cache_key} due to {error}"
            )
            self._warn_cache_failure(error)

    def _warn_cache_failure(self, error: Exception) -> None:
        """Say once per pipeline, above info level, that its cache is failing and loads run uncached."""
        if self._cache_failure_warned:
            return
        self._cache_failure_warned = True
        self.logger.warning(
            f"The cache {type(self.cache_data_store).__name__} is failing ({error}); loads run uncached "
            "while it fails. Repair or replace the cache to cache again."
        )

    def _get_pipeline_loader_cache_key_prefix(self, **kwargs: Any) -> str:
        loaders_info = "_".join(
            f"{type(loader).__name__}:{self._get_loader_identifier(loader)}" for loader in self.loaders
        )
        kwargs_info = repr(dict(sorted(kwargs.items())))
        return f"{loaders_info}_{kwargs_info}"

    def _get_loader_identifier(self, loader: BaseLoader) -> str:
        loader_dict = dict(loader.__dict__)
        loader_dict.pop("logger", None)
        visited: set[int] = set()
        stable_dict = {
            name: self._get_stable_value_identifier(value, visited) for name, value in loader_dict.items()
        }
        return repr(dict(sorted(stable_dict.items())))

    def _get_stable_value_identifier(self, value: Any, visited: set[int]) -> str:
        if id(value) in visited:
            return f"<circular_ref:{type(value).__name__}>"
        if isinstance(value, (list, tuple, dict)) or hasattr(value, "__dict__"):
            visited.add(id(value))
        if value is None or isinstance(value, (str, int, float, bool)):
            return str(value)
        if isinstance(value, (list, tuple)):
            return "[" + ",".join(self._get_stable_value_identifier(item, visited) for item in value) + "]"
        if isinstance(value, dict):
            entries = sorted(value.items(), key=lambda entry: entry[0])
            return "{" + ",".join(
                f"{key}:{self._get_stable_value_identifier(item, visited)}" for key, item in entries
            ) + "}"
        class_name = type(value).__name__
        attrs = self._get_object_stable_attributes(value, visited)
        return f"{class_name}({attrs})" if attrs else class_name

    def _get_object_stable_attributes(self, obj: Any, visited: set[int]) -> str:
        try:
            if not hasattr(obj, "__dict__"):
                return ""
            attrs = {
                name: self._get_stable_value_identifier(value, visited)
                for name, value in vars(obj).items()
                if not name.startswith("_") and name != "logger"
            }
            if attrs:
                return ",".join(f"{name}={attrs[name]}" for name in sorted(attrs))
            str_repr = str(obj)
            return "" if re.search(_ADDRESS_LIKE_PATTERN, str_repr) else str_repr
        except Exception:
            return ""


def _is_element_list(value: Any) -> bool:
    return isinstance(value, list) and all(isinstance(item, dict) for item in value)


def _run_to_completion(operation: Callable[..., Any], *args: Any) -> Any:
    """Run an asynchronous cache operation on a new event loop of the calling thread."""
    coroutine = operation(*args)
    try:
        return asyncio.run(coroutine)
    except BaseException:
        if inspect.iscoroutine(coroutine):
            coroutine.close()  # a loop that never started leaves it unawaited
        raise
