"""The Neo4j LlamaIndex graph RAG store over llama-index's Neo4j property graph store."""

from __future__ import annotations

import asyncio
from typing import Any

from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.lm_invoker import BaseLMInvoker
from llama_index.graph_stores.neo4j import Neo4jPropertyGraphStore

from kavo_datastore.graph_data_store.llama_index_graph_rag_data_store import LlamaIndexGraphRAGDataStore

__all__ = ["LlamaIndexNeo4jGraphRAGDataStore"]

# Only this store's own nodes carry "__Node__": other graphs' "Chunk" nodes in the database stay
# out of reach. The store records one source per relation, so relations stay; entities that the
# document's chunks mentioned go when nothing else holds them.
_DELETE_DOCUMENT = """
MATCH (c:__Node__:Chunk {document_id: $document_id})
OPTIONAL MATCH (c)-[:MENTIONS]->(e:__Node__)
WITH collect(DISTINCT c) AS chunks, collect(DISTINCT e) AS entities
FOREACH (c IN chunks | DETACH DELETE c)
WITH entities
UNWIND entities AS e
WITH e WHERE NOT (e)--()
DELETE e
"""


class LlamaIndexNeo4jGraphRAGDataStore(LlamaIndexGraphRAGDataStore, Neo4jPropertyGraphStore):
    """Neo4jPropertyGraphStore on the Neo4j at ``uri`` (which needs APOC), with the given models."""

    def __init__(
        self,
        uri: str,
        user: str,
        password: str,
        lm_invoker: BaseLMInvoker | None = None,
        em_invoker: BaseEMInvoker | None = None,
        database: str = "neo4j",
        **store_settings: Any,
    ) -> None:
        Neo4jPropertyGraphStore.__init__(self, username=user, password=password, url=uri, database=database, **store_settings)
        self.uri = uri
        self._set_models(lm_invoker, em_invoker)

    def __repr__(self) -> str:
        return f"{type(self).__name__}(uri={self.uri!r})"

    async def delete_by_document_id(self, document_id: str, **kwargs: Any) -> None:
        # The async driver's connections stay bound to the loop that opened them, and callers may
        # await this on a new loop each time: the blocking driver runs it on a worker thread instead.
        await asyncio.to_thread(
            self._driver.execute_query, _DELETE_DOCUMENT, document_id=document_id, database_=self._database
        )
