"""A Graphiti store on Neo4j: each chunk becomes an episode of the store's group."""

from __future__ import annotations

import asyncio
import json
import math
import os
import threading
from collections.abc import Coroutine
from datetime import datetime, timezone
from typing import Any

from kavo_core.schema import Chunk
from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.lm_invoker import BaseLMInvoker
from pydantic import BaseModel

__all__ = ["GraphitiGraphRAGDataStore"]

_TELEMETRY_ENV = "GRAPHITI_TELEMETRY_ENABLED"

# Graphiti keeps a chunk's ids on its episode node, so that deletions by either id find it.
_TAG_EPISODE = "MATCH (e:Episodic {uuid: $uuid}) SET e.kavo_chunk_id = $chunk_id, e.kavo_document_id = $document_id"
_EPISODES_BY_CHUNK = "MATCH (e:Episodic {group_id: $group_id, kavo_chunk_id: $value}) RETURN e.uuid AS uuid"
_EPISODES_BY_DOCUMENT = "MATCH (e:Episodic {group_id: $group_id, kavo_document_id: $value}) RETURN e.uuid AS uuid"


class GraphitiGraphRAGDataStore:
    """Graphiti on the Neo4j at ``uri``, with ``index_name`` as its group id.

    The language model, the embedder and the cross-encoder are the given invokers behind
    Graphiti's client interfaces. Graphiti's telemetry is turned off before Graphiti is built.
    Graphiti's driver keeps connections bound to the loop that opened them, so every operation
    runs on the store's own loop, whichever loop awaits it.
    """

    def __init__(
        self,
        index_name: str,
        uri: str,
        user: str,
        password: str,
        lm_invoker: BaseLMInvoker,
        em_invoker: BaseEMInvoker,
    ) -> None:
        os.environ[_TELEMETRY_ENV] = "false"
        from graphiti_core import Graphiti

        self.index_name = index_name
        self.graphiti = Graphiti(
            uri,
            user,
            password,
            llm_client=_graphiti_llm(lm_invoker),
            embedder=_graphiti_embedder(em_invoker),
            cross_encoder=_graphiti_cross_encoder(em_invoker),
        )
        self._indices_built = False
        self._loop = asyncio.new_event_loop()
        threading.Thread(target=self._loop.run_forever, name=f"graphiti-{index_name}", daemon=True).start()

    def __repr__(self) -> str:
        return f"{type(self).__name__}(index_name={self.index_name!r})"

    async def insert(self, chunks: list[Chunk], **kwargs: Any) -> None:
        """Add each chunk as a text episode named after its id; its ids are kept on the episode."""
        await self._on_own_loop(self._insert(chunks, **kwargs))

    async def delete_by_chunk_id(self, chunk_id: str) -> None:
        await self._on_own_loop(self._remove_episodes(_EPISODES_BY_CHUNK, chunk_id))

    async def delete_by_document_id(self, document_id: str, **kwargs: Any) -> None:
        await self._on_own_loop(self._remove_episodes(_EPISODES_BY_DOCUMENT, document_id))

    async def close(self) -> None:
        """Close Graphiti's connections and stop the store's loop."""
        await self._on_own_loop(self.graphiti.close())
        self._loop.call_soon_threadsafe(self._loop.stop)

    async def _on_own_loop(self, coroutine: Coroutine[Any, Any, Any]) -> Any:
        return await asyncio.wrap_future(asyncio.run_coroutine_threadsafe(coroutine, self._loop))

    async def _insert(self, chunks: list[Chunk], **kwargs: Any) -> None:
        from graphiti_core.nodes import EpisodeType

        await self._ensure_indices()
        for chunk in chunks:
            document_id = chunk.metadata.get("document_id")
            result = await self.graphiti.add_episode(
                name=chunk.id,
                episode_body=chunk.content,
                source_description=f"chunk {chunk.id} of document {document_id}",
                reference_time=datetime.now(timezone.utc),
                source=EpisodeType.text,
                group_id=self.index_name,
                **kwargs,
            )
            await self.graphiti.driver.execute_query(
                _TAG_EPISODE, uuid=result.episode.uuid, chunk_id=chunk.id, document_id=document_id
            )

    async def _remove_episodes(self, query: str, value: str) -> None:
        records, _, _ = await self.graphiti.driver.execute_query(query, group_id=self.index_name, value=value)
        for record in records:
            await self.graphiti.remove_episode(record["uuid"])

    async def _ensure_indices(self) -> None:
        if not self._indices_built:
            await self.graphiti.build_indices_and_constraints()
            self._indices_built = True


def _graphiti_llm(invoker: BaseLMInvoker) -> Any:
    from graphiti_core.llm_client.client import LLMClient
    from graphiti_core.llm_client.config import LLMConfig

    class InvokerLLMClient(LLMClient):
        """Graphiti's language model: the invoker answers; a schema reply is read as JSON."""

        async def _generate_response(
            self,
            messages: list[Any],
            response_model: type[BaseModel] | None = None,
            max_tokens: int = 0,
            model_size: Any = None,
            **kwargs: Any,
        ) -> dict[str, Any]:
            system = "\n".join(message.content for message in messages if message.role == "system")
            user = "\n".join(message.content for message in messages if message.role != "system")
            output = await invoker.invoke(system, user)
            return output.structured_output or json.loads(output.text)

    return InvokerLLMClient(LLMConfig(model=invoker.model_id, small_model=invoker.model_id))


def _graphiti_embedder(invoker: BaseEMInvoker) -> Any:
    from graphiti_core.embedder.client import EmbedderClient

    class InvokerEmbedder(EmbedderClient):
        async def create(self, input_data: Any) -> list[float]:
            text = input_data if isinstance(input_data, str) else str(list(input_data))
            return list((await invoker.invoke([text]))[0])

        async def create_batch(self, input_data_list: list[str]) -> list[list[float]]:
            return [list(vector) for vector in await invoker.invoke(list(input_data_list))]

    return InvokerEmbedder()


def _graphiti_cross_encoder(invoker: BaseEMInvoker) -> Any:
    from graphiti_core.cross_encoder.client import CrossEncoderClient

    class EmbeddingCrossEncoder(CrossEncoderClient):
        """Ranks passages by the cosine of their embeddings with the query's."""

        async def rank(self, query: str, passages: list[str]) -> list[tuple[str, float]]:
            if not passages:
                return []
            vectors = await invoker.invoke([query, *passages])
            scores = [_cosine(vectors[0], vector) for vector in vectors[1:]]
            return sorted(zip(passages, scores, strict=True), key=lambda pair: pair[1], reverse=True)

    return EmbeddingCrossEncoder()


def _cosine(left: Any, right: Any) -> float:
    dot = sum(a * b for a, b in zip(left, right, strict=True))
    norm = math.sqrt(sum(a * a for a in left)) * math.sqrt(sum(b * b for b in right))
    return dot / norm if norm else 0.0
