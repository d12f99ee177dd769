"""Defines a router to route the input into different processing pipelines based on certain criteria."""

from kavo_ferrant.xrn_router.base_xrn_router import BaseXRNRouter
from kavo_ferrant.xrn_router.converter_router import ConverterRouter
from kavo_ferrant.xrn_router.downloader_router import DownloaderRouter
from kavo_ferrant.xrn_router.loader_router import LoaderRouter
from kavo_ferrant.xrn_router.parser_router import ParserRouter
from kavo_ferrant.xrn_router.pdf_text_layer_loader_router import PDFTextLayerLoaderRouter

__all__ = [
    "BaseXRNRouter",
    "ConverterRouter",
    "DownloaderRouter",
    "LoaderRouter",
    "ParserRouter",
    "PDFTextLayerLoaderRouter",
]
