"""Adds metadata that the caller passes per call to every element."""

from __future__ import annotations

from collections.abc import Iterable, Mapping
from typing import Any

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.model.element import Element

__all__ = ["MetadataEnrichmentDataGenerator"]


class MetadataEnrichmentDataGenerator(BaseDataGenerator):
    """Reads whole metadata mappings from the keyword arguments named in ``kwargs_to_unpack_into_metadata``
    and single values from those named in ``kwargs_to_keep_as_metadata_value``; None values add nothing."""

    def __init__(
        self,
        kwargs_to_unpack_into_metadata: Iterable[str] | None = None,
        kwargs_to_keep_as_metadata_value: Iterable[str] | None = None,
    ) -> None:
        self.kwargs_to_unpack_into_metadata = tuple(kwargs_to_unpack_into_metadata or ())
        self.kwargs_to_keep_as_metadata_value = tuple(kwargs_to_keep_as_metadata_value or ())

    def generate(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        collected = self._collect_metadata(kwargs)
        if not collected:
            return elements
        records = Element.from_list_dict(elements)
        for record in records:
            for key, value in collected.items():
                setattr(record.metadata, key, value)
        return Element.to_list_dict(records)

    def _collect_metadata(self, kwargs: Mapping[str, Any]) -> dict[str, Any]:
        collected: dict[str, Any] = {}
        for name in self.kwargs_to_unpack_into_metadata:
            mapping = kwargs.get(name)
            if mapping:
                collected.update((key, value) for key, value in mapping.items() if value is not None)
        for name in self.kwargs_to_keep_as_metadata_value:
            if kwargs.get(name) is not None:
                collected[name] = kwargs[name]
        return collected
