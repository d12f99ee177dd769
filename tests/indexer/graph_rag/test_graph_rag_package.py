from __future__ import annotations

import json
import subprocess
import sys
from typing import Any

import pytest

from kavo_ferrant.indexer.graph.graph_rag_indexer import BaseGraphRAGIndexer
from kavo_ferrant.indexer.graph.graphiti_graph_rag_indexer import GraphitiGraphRAGIndexer
from kavo_ferrant.indexer.graph.light_rag_graph_rag_indexer import LightRAGGraphRAGIndexer
from kavo_ferrant.indexer.graph.llama_index_graph_rag_indexer import LlamaIndexGraphRAGIndexer

INDEXER_OPERATIONS = (
    "index_file_chunks",
    "get_file_chunks",
    "delete_file_chunks",
    "index_chunks",
    "index_chunk",
    "get_chunk",
    "update_chunk",
    "update_chunk_metadata",
    "delete_chunk",
)


def _subclass(*, delegate: bool, with_resolve: bool = True) -> type[BaseGraphRAGIndexer]:
    body: dict[str, Any] = {name: lambda self, *args, **kwargs: {} for name in INDEXER_OPERATIONS}
    if with_resolve:
        body["resolve_entities"] = (lambda self: BaseGraphRAGIndexer.resolve_entities(self)) if delegate else (lambda self: None)
    return type("Probe", (BaseGraphRAGIndexer,), body)


def test_contract_needs_resolve_entities() -> None:
    with pytest.raises(TypeError):
        _subclass(delegate=False, with_resolve=False)()
    with pytest.raises(TypeError):
        BaseGraphRAGIndexer()  # type: ignore[abstract]
    assert _subclass(delegate=False)().resolve_entities() is None


def test_base_resolve_entities_refuses_without_message() -> None:
    with pytest.raises(NotImplementedError) as raised:
        _subclass(delegate=True)().resolve_entities()
    assert raised.value.args == ()


UNSUPPORTED = {
    LightRAGGraphRAGIndexer: ("get_file_chunks", "index_chunks", "index_chunk", "get_chunk", "update_chunk", "update_chunk_metadata"),
    GraphitiGraphRAGIndexer: ("get_file_chunks", "get_chunk", "update_chunk", "update_chunk_metadata"),
    LlamaIndexGraphRAGIndexer: (
        "get_file_chunks",
        "index_chunks",
        "index_chunk",
        "get_chunk",
        "update_chunk",
        "update_chunk_metadata",
        "delete_chunk",
    ),
}
ARGUMENTS = {
    "get_file_chunks": ("f",),
    "index_chunks": ([],),
    "index_chunk": ({},),
    "get_chunk": ("c", "f"),
    "update_chunk": ({},),
    "update_chunk_metadata": ("c", "f", {}),
    "delete_chunk": ("c", "f"),
}


@pytest.mark.parametrize(
    ("indexer_class", "operation"),
    [pytest.param(cls, name, id=f"{cls.__name__}.{name}") for cls, names in UNSUPPORTED.items() for name in names],
)
def test_unsupported_operations_refuse_before_touching_anything(indexer_class: type, operation: str) -> None:
    indexer = object.__new__(indexer_class)  # no store: a refusal must not reach one
    with pytest.raises(NotImplementedError) as raised:
        getattr(indexer, operation)(*ARGUMENTS[operation])
    assert str(raised.value) == f"{operation}() is not yet implemented for {indexer_class.__name__}."


def test_package_exports() -> None:
    import kavo_ferrant.indexer.graph as package

    assert package.__all__ == ["GraphIndexer", "LightRAGGraphRAGIndexer", "LlamaIndexGraphRAGIndexer"]
    assert package.LightRAGGraphRAGIndexer is LightRAGGraphRAGIndexer
    for hidden in ("BaseGraphRAGIndexer", "GraphitiGraphRAGIndexer"):
        with pytest.raises(ImportError):
            exec(f"from kavo_ferrant.indexer.graph import {hidden}", {})


def test_schema_validator_import_loads_both_indexers_first() -> None:
    probe = (
        "import sys, json\n"
        "import kavo_ferrant.indexer.graph.utils.schema_validator\n"
        "print(json.dumps([name for name in sys.modules if name.startswith(('kavo_ferrant.indexer.graph', 'lightrag', 'llama_index'))]))\n"
    )
    loaded = json.loads(subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, check=True).stdout)
    # sys.modules keeps the order in which imports complete: the package's first import, the
    # LightRAG indexer, is done before the validator, which the LlamaIndex indexer imports.
    light, validator, llama = (
        loaded.index(f"kavo_ferrant.indexer.graph.{name}")
        for name in ("light_rag_graph_rag_indexer", "utils.schema_validator", "llama_index_graph_rag_indexer")
    )
    assert light < validator < llama < loaded.index("kavo_ferrant.indexer.graph")
    assert {"lightrag.lightrag", "llama_index.core.indices.property_graph"} <= set(loaded)
