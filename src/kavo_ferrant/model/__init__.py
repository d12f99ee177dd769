"""Element records and the routing type enumerations."""

from kavo_ferrant.model.chunker_type import ChunkerType
from kavo_ferrant.model.converter_type import ConverterType
from kavo_ferrant.model.downloader_type import DownloaderType
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.model.loader_type import LoaderType
from kavo_ferrant.model.parser_type import ParserType

__all__ = [
    "ChunkerType",
    "ConverterType",
    "DownloaderType",
    "Element",
    "ElementMetadata",
    "LoaderType",
    "ParserType",
]
