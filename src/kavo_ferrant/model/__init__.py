"""Element records and the routing type enumerations."""

from __future__ import annotations

from typing import TYPE_CHECKING

from kavo_ferrant.utils.lazy_exports import lazy_exports

if TYPE_CHECKING:
    from kavo_ferrant.model.chunker_type import ChunkerType
    from kavo_ferrant.model.converter_type import ConverterType
    from kavo_ferrant.model.downloader_type import DownloaderType
    from kavo_ferrant.model.element import Element
    from kavo_ferrant.model.element_metadata import ElementMetadata
    from kavo_ferrant.model.loader_type import LoaderType
    from kavo_ferrant.model.parser_type import ParserType

# Imported when first named: a reader process builds element dicts (`element_dicts`) without the records.
_MODULES = {
    "ChunkerType": "chunker_type",
    "ConverterType": "converter_type",
    "DownloaderType": "downloader_type",
    "Element": "element",
    "ElementMetadata": "element_metadata",
    "LoaderType": "loader_type",
    "ParserType": "parser_type",
}

__all__ = [
    "ChunkerType",
    "ConverterType",
    "DownloaderType",
    "Element",
    "ElementMetadata",
    "LoaderType",
    "ParserType",
]

__getattr__, __dir__ = lazy_exports(__name__, _MODULES)
