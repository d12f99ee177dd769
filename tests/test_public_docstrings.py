"""What `help()` and a type checker read first: the docstrings of the first calls and the package's `py.typed`."""

from __future__ import annotations

import inspect
from importlib.resources import files

import pytest

from kavo_ferrant.chunker.structured_element.structured_element_chunker import StructuredElementChunker
from kavo_ferrant.indexer.vector import VectorDBIndexer
from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.xrn_router import ConverterRouter, DownloaderRouter, LoaderRouter, ParserRouter, PDFTextLayerLoaderRouter
from kavo_ferrant.xrn_router.id_regulation import IDRegulationChunkerRouter, IDRegulationLoaderRouter

ROUTERS = [ConverterRouter, DownloaderRouter, LoaderRouter, ParserRouter, PDFTextLayerLoaderRouter,
           IDRegulationChunkerRouter, IDRegulationLoaderRouter]  # fmt: skip
INDEXER_METHODS = [
    member for name, member in inspect.getmembers(VectorDBIndexer, inspect.isfunction)
    if not name.startswith("_") and member.__qualname__.startswith("VectorDBIndexer.")
]  # fmt: skip
FIRST_CALLS = [HTMLFlatLoader, HTMLNestedLoader, StructuredElementChunker.chunk, VIVarizareruVeveza.parse,
               *(router.route for router in ROUTERS), *INDEXER_METHODS]  # fmt: skip


@pytest.mark.parametrize("call", FIRST_CALLS, ids=lambda call: call.__qualname__)
def test_a_first_call_says_what_goes_in_and_what_comes_out(call) -> None:
    assert len(inspect.getdoc(call) or "") > 60


def test_the_package_tells_type_checkers_it_is_typed() -> None:
    assert files("kavo_ferrant").joinpath("py.typed").is_file()
    assert len(INDEXER_METHODS) == 9
