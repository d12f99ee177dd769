"""Defines a router to route the input into different processing pipelines based on certain criteria."""

from __future__ import annotations

from typing import TYPE_CHECKING

from kavo_ferrant.utils.lazy_exports import lazy_exports

if TYPE_CHECKING:
    from kavo_ferrant.xrn_router.base_xrn_router import BaseXRNRouter
    from kavo_ferrant.xrn_router.converter_router import ConverterRouter
    from kavo_ferrant.xrn_router.downloader_router import DownloaderRouter
    from kavo_ferrant.xrn_router.loader_router import LoaderRouter
    from kavo_ferrant.xrn_router.parser_router import ParserRouter
    from kavo_ferrant.xrn_router.pdf_text_layer_loader_router import PDFTextLayerLoaderRouter

# Imported when first named: the PyMuPDF reader, which runs the text-layer router's reading, imports no router.
_MODULES = {
    "BaseXRNRouter": "base_xrn_router",
    "ConverterRouter": "converter_router",
    "DownloaderRouter": "downloader_router",
    "LoaderRouter": "loader_router",
    "ParserRouter": "parser_router",
    "PDFTextLayerLoaderRouter": "pdf_text_layer_loader_router",
}

__all__ = [
    "BaseXRNRouter",
    "ConverterRouter",
    "DownloaderRouter",
    "LoaderRouter",
    "ParserRouter",
    "PDFTextLayerLoaderRouter",
]

__getattr__, __dir__ = lazy_exports(__name__, _MODULES)
