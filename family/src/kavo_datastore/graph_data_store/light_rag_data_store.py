"""A LightRAG store: the engine works in the caller's folder and keeps its graph in Neo4j."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import numpy as np
from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.lm_invoker import BaseLMInvoker
from lightrag import LightRAG
from lightrag.base import DocStatus
from lightrag.kg.neo4j_impl import Neo4JStorage
from lightrag.kg.shared_storage import get_data_init_lock
from lightrag.utils import EmbeddingFunc, Tokenizer
from neo4j import AsyncGraphDatabase

__all__ = ["BaseLightRAGDataStore", "ByteTokenizer", "CheckedLightRAG"]

# Deleting a chunk that LightRAG does not hold leaves nothing to do.
_DELETED = ("success", "not_found")

# The file's chunk ids live on one node per file, beside the workspace's graph.
_FILE_LABEL = "KavoLightRAGFile"
_RECORD_FILE = (
    f"MERGE (f:{_FILE_LABEL} {{workspace: $workspace, file_id: $file_id}}) "
    "SET f.chunk_ids = [id IN coalesce(f.chunk_ids, []) WHERE NOT id IN $chunk_ids] + $chunk_ids"
)
_FILE_CHUNKS = f"MATCH (f:{_FILE_LABEL} {{workspace: $workspace, file_id: $file_id}}) RETURN f.chunk_ids AS chunk_ids"
_FORGET_FILE = f"MATCH (f:{_FILE_LABEL} {{workspace: $workspace, file_id: $file_id}}) DELETE f"
_FORGET_CHUNK = (
    f"MATCH (f:{_FILE_LABEL} {{workspace: $workspace}}) WHERE $chunk_id IN f.chunk_ids "
    "SET f.chunk_ids = [id IN f.chunk_ids WHERE id <> $chunk_id]"
)


class ByteTokenizer:
    """Counts UTF-8 bytes as tokens: local, deterministic and safe to share between threads."""

    def encode(self, content: str) -> list[int]:
        return list(content.encode("utf-8"))

    def decode(self, tokens: list[int]) -> str:
        return bytes(tokens).decode("utf-8", errors="ignore")

    def __deepcopy__(self, memo: dict[int, Any]) -> ByteTokenizer:
        return self


class BaseLightRAGDataStore:
    """LightRAG in ``working_dir`` with the workspace ``index_name``; its graph goes to Neo4j.

    The Neo4j connection is given as arguments and reaches the graph storage directly, never
    through the process environment. The engine's other storages are files under ``working_dir``.
    """

    def __init__(
        self,
        index_name: str,
        working_dir: str | Path,
        uri: str,
        user: str,
        password: str,
        lm_invoker: BaseLMInvoker,
        em_invoker: BaseEMInvoker,
        embedding_dim: int,
        **engine_settings: Any,
    ) -> None:
        self.index_name = index_name
        self.instance = CheckedLightRAG(
            working_dir=str(working_dir),
            workspace=index_name,
            llm_model_func=_lightrag_model_function(lm_invoker),
            embedding_func=EmbeddingFunc(embedding_dim=embedding_dim, func=_lightrag_embedding_function(em_invoker)),
            tokenizer=Tokenizer("utf-8 bytes", ByteTokenizer()),
            **engine_settings,
        )
        placeholder = self.instance.chunk_entity_relation_graph
        self.instance.chunk_entity_relation_graph = _ConnectedNeo4JStorage(
            uri,
            user,
            password,
            namespace=placeholder.namespace,
            global_config=placeholder.global_config,
            embedding_func=placeholder.embedding_func,
            workspace=placeholder.workspace,
        )
        self._driver = AsyncGraphDatabase.driver(uri, auth=(user, password))
        self._initialized = False

    def __repr__(self) -> str:
        return f"{type(self).__name__}(index_name={self.index_name!r})"

    async def ensure_initialized(self) -> None:
        if not self._initialized:
            await self.instance.initialize_storages()
            self._initialized = True

    async def map_file_id_to_chunk_ids_using_graph(self, file_id: str, chunk_ids: list[str]) -> None:
        """Record in the graph that ``chunk_ids`` belong to the file, beside ids recorded before."""
        await self._driver.execute_query(
            _RECORD_FILE, workspace=self.index_name, file_id=file_id, chunk_ids=list(chunk_ids)
        )

    async def delete_by_document_id(self, file_id: str) -> None:
        """Delete every chunk recorded for the file, then the record."""
        records, _, _ = await self._driver.execute_query(_FILE_CHUNKS, workspace=self.index_name, file_id=file_id)
        for record in records:
            for chunk_id in record["chunk_ids"] or []:
                await self._delete_document(chunk_id)
        await self._driver.execute_query(_FORGET_FILE, workspace=self.index_name, file_id=file_id)

    async def delete(self, chunk_id: str) -> None:
        """Delete one chunk and drop it from its file's record."""
        await self._delete_document(chunk_id)
        await self._driver.execute_query(_FORGET_CHUNK, workspace=self.index_name, chunk_id=chunk_id)

    async def _delete_document(self, chunk_id: str) -> None:
        result = await self.instance.adelete_by_doc_id(chunk_id)
        if result.status not in _DELETED:
            raise RuntimeError(f"LightRAG could not delete chunk {chunk_id!r} ({result.status}): {result.message}")

    async def close(self) -> None:
        if self._initialized:
            await self.instance.finalize_storages()
        await self._driver.close()


class CheckedLightRAG(LightRAG):
    """LightRAG whose insertion raises when a document failed in its pipeline.

    LightRAG itself logs a failed extraction, marks the document failed and returns; it would
    then ignore the same id given again. The failed documents are removed before the error is
    raised, so that indexing them again starts afresh.
    """

    async def ainsert(self, input: str | list[str], *args: Any, **kwargs: Any) -> str:
        track_id = await super().ainsert(input, *args, **kwargs)
        ids = kwargs.get("ids", args[2] if len(args) > 2 else None)
        if ids is not None:
            await self._raise_for_failed([ids] if isinstance(ids, str) else list(ids))
        return track_id

    async def _raise_for_failed(self, ids: list[str]) -> None:
        failures = {
            doc_id: (status or {}).get("error_msg") or "not processed"
            for doc_id, status in zip(ids, await self.doc_status.get_by_ids(ids), strict=True)
            if status is None or status.get("status") != DocStatus.PROCESSED
        }
        if not failures:
            return
        for doc_id in failures:
            await self.adelete_by_doc_id(doc_id)
        details = "; ".join(f"{doc_id}: {error}" for doc_id, error in failures.items())
        raise RuntimeError(f"LightRAG failed to index {len(failures)} of {len(ids)} chunks: {details}")


class _ConnectedNeo4JStorage(Neo4JStorage):
    """LightRAG's Neo4j graph storage, connected from arguments instead of the environment."""

    def __init__(self, uri: str, user: str, password: str, **storage_settings: Any) -> None:
        super().__init__(**storage_settings)
        self._connection = (uri, user, password)

    async def initialize(self) -> None:
        async with get_data_init_lock():
            uri, user, password = self._connection
            self._driver = AsyncGraphDatabase.driver(uri, auth=(user, password))
            self._DATABASE = None
            label = self._get_workspace_label()
            async with self._driver.session() as session:
                await session.run(f"CREATE INDEX IF NOT EXISTS FOR (n:`{label}`) ON (n.entity_id)")
            await self._create_fulltext_index(self._driver, self._DATABASE, label)


def _lightrag_model_function(invoker: BaseLMInvoker) -> Any:
    async def complete(
        prompt: str, system_prompt: str | None = None, history_messages: list[dict[str, Any]] | None = None, **_: Any
    ) -> str:
        earlier = "\n".join(str(message.get("content", "")) for message in history_messages or [])
        user = f"{earlier}\n{prompt}" if earlier else prompt
        return (await invoker.invoke(system_prompt or "", user)).text

    return complete


def _lightrag_embedding_function(invoker: BaseEMInvoker) -> Any:
    async def embed(texts: list[str], **_: Any) -> np.ndarray:
        return np.array(await invoker.invoke(list(texts)), dtype=np.float32)

    return embed
