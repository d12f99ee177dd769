"""How the Graphiti indexer dispatches to its store: the calls it makes and the results it gives."""

from __future__ import annotations

import logging
from typing import Any

import pytest
from graph_rag_helpers import element

from kavo_ferrant.indexer.graph.graphiti_graph_rag_indexer import GraphitiGraphRAGIndexer

OK = {"success": True, "error_message": ""}
ENTITY_REFUSED = {"success": False, "error_message": "Entity deletion not supported by Graphiti. Use chunk_id or file_id instead."}


class RecordingStore:
    """Records the calls that reach it; an id listed in ``failing`` makes its call raise."""

    def __init__(self, index_name: str = "group", failing: tuple[str, ...] = ()) -> None:
        self.index_name = index_name
        self.failing = failing
        self.calls: list[tuple[Any, ...]] = []

    async def insert(self, chunks: list[Any], **kwargs: Any) -> None:
        self._record("insert", [(chunk.id, chunk.content, chunk.metadata) for chunk in chunks], kwargs)

    async def delete_by_chunk_id(self, chunk_id: str) -> None:
        self._record("delete_by_chunk_id", chunk_id)

    async def delete_by_document_id(self, document_id: str, **kwargs: Any) -> None:
        self._record("delete_by_document_id", document_id, kwargs)

    def _record(self, name: str, *arguments: Any) -> None:
        self.calls.append((name, *arguments))
        if any(failing in repr(arguments) for failing in self.failing):
            raise RuntimeError(f"{name} refused")


@pytest.mark.parametrize(
    ("arguments", "outcome", "calls"),
    [
        pytest.param({}, "Must provide exactly one of: file_id, chunk_id, entity_id", [], id="none"),
        pytest.param({"file_id": "f", "chunk_id": "c"}, "Cannot provide multiple deletion parameters simultaneously", [], id="file+chunk"),
        pytest.param({"chunk_id": "", "entity_id": "e"}, "Cannot provide multiple deletion parameters simultaneously", [], id="empty-chunk+entity"),
        pytest.param({"file_id": "f", "chunk_id": "c", "entity_id": "e"}, "Cannot provide multiple deletion parameters simultaneously", [], id="all-three"),
        pytest.param({"file_id": "f", "reason": "x"}, OK, [("delete_by_document_id", "f", {})], id="file-drops-extra-keywords"),
        pytest.param({"chunk_id": "c", "reason": "x"}, OK, [("delete_by_chunk_id", "c")], id="chunk"),
        pytest.param({"entity_id": "e"}, ENTITY_REFUSED, [], id="entity-refused"),
        pytest.param({"chunk_id": ""}, OK, [], id="empty-chunk-is-nothing-to-do"),
        pytest.param({"file_id": ""}, OK, [], id="empty-file-is-nothing-to-do"),
        pytest.param({"chunk_id": "bad"}, {"success": False, "error_message": "delete_by_chunk_id refused"}, [("delete_by_chunk_id", "bad")], id="chunk-store-fails"),
        pytest.param({"file_id": "bad"}, {"success": False, "error_message": "delete_by_document_id refused"}, [("delete_by_document_id", "bad", {})], id="file-store-fails"),
    ],
)
def test_delete_argument_matrix(arguments: dict[str, Any], outcome: Any, calls: list[tuple[Any, ...]]) -> None:
    store = RecordingStore(failing=("bad",))
    indexer = GraphitiGraphRAGIndexer(store)  # type: ignore[arg-type]
    if isinstance(outcome, str):
        with pytest.raises(ValueError, match=outcome):
            indexer.delete(**arguments)
    else:
        assert indexer.delete(**arguments) == outcome
    assert store.calls == calls


def test_entity_deletion_logs_one_warning(caplog: pytest.LogCaptureFixture) -> None:
    with caplog.at_level(logging.WARNING):
        GraphitiGraphRAGIndexer(RecordingStore()).delete(entity_id="e7")  # type: ignore[arg-type]
    assert [record.getMessage() for record in caplog.records] == [
        "Entity deletion not supported for entity_id=e7. Use chunk_id or file_id instead."
    ]


@pytest.mark.parametrize(
    ("keywords", "document_id"),
    [
        pytest.param({"file_id": "f", "document_id": "d"}, "f", id="file-id-wins"),
        pytest.param({"file_id": "", "document_id": "d"}, "d", id="empty-file-id-falls-to-document-id"),
        pytest.param({"document_id": "d"}, "d", id="document-id"),
    ],
)
def test_index_takes_the_file_id_then_the_document_id(keywords: dict[str, str], document_id: str) -> None:
    store = RecordingStore()
    result = GraphitiGraphRAGIndexer(store).index([element("Pasal 1", "c1", "own-file")], **keywords, episode_note="n")  # type: ignore[arg-type]

    assert result == {**OK, "total": 1}
    assert store.calls == [("insert", [("c1", "Pasal 1", {"document_id": document_id})], {"episode_note": "n"})]


def test_index_without_a_file_id_raises_after_logging(caplog: pytest.LogCaptureFixture) -> None:
    with caplog.at_level(logging.INFO), pytest.raises(ValueError, match="Missing required keyword argument: 'file_id' or 'document_id'"):
        GraphitiGraphRAGIndexer(RecordingStore()).index([], file_id="")  # type: ignore[arg-type]
    assert caplog.records[-1].getMessage() == "Indexing elements with file_id: , document_id: None"


def test_index_chunks_groups_by_file_and_stops_at_the_first_failing_file() -> None:
    store = RecordingStore(failing=("cb",))
    elements = [element("a1", "ca1", "A"), element("b1", "cb", "B"), element("a2", "ca2", "A"), element("c1", "cc", "C")]

    result = GraphitiGraphRAGIndexer(store).index_chunks(elements)  # type: ignore[arg-type]

    assert result == {"success": False, "error_message": "insert refused", "total": 0}
    assert [[chunk[0] for chunk in call[1]] for call in store.calls] == [["ca1", "ca2"], ["cb"]]


@pytest.mark.parametrize(
    ("element_dict", "outcome"),
    [
        pytest.param(element("Pasal 1", "c1", "A"), {**OK, "chunk_id": "c1"}, id="indexed"),
        pytest.param(element("Pasal 1", None, "A"), {"success": False, "error_message": "Element must have metadata with 'chunk_id' field", "chunk_id": None}, id="no-chunk-id"),
        pytest.param(element("Pasal 1", "bad", "A"), {"success": False, "error_message": "insert refused", "chunk_id": None}, id="store-fails"),
    ],
)
def test_index_chunk_results(element_dict: dict[str, Any], outcome: dict[str, Any]) -> None:
    assert GraphitiGraphRAGIndexer(RecordingStore(failing=("bad",))).index_chunk(element_dict) == outcome  # type: ignore[arg-type]


def test_elements_without_a_file_id() -> None:
    orphan = {"text": "Pasal 1", "metadata": {"chunk_id": "c1"}}
    indexer = GraphitiGraphRAGIndexer(RecordingStore())  # type: ignore[arg-type]
    assert indexer.index_chunks([element("a", "c0", "A"), orphan]) == {
        "success": False, "error_message": "Each element must have metadata with 'file_id' field", "total": 0
    }
    with pytest.raises(ValueError, match="Element must have metadata with 'file_id' field"):
        indexer.index_chunk(orphan)


@pytest.mark.parametrize("index_name", [None, ""])
def test_a_store_without_a_group_is_refused(index_name: str | None) -> None:
    with pytest.raises(ValueError, match="requires graph_store.index_name to be a non-empty string"):
        GraphitiGraphRAGIndexer(RecordingStore(index_name))  # type: ignore[arg-type, arg-type]
