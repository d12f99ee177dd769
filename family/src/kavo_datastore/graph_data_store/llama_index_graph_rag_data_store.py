"""The LlamaIndex graph RAG stores: property graph stores that carry their models."""

from __future__ import annotations

from abc import abstractmethod
from typing import Any

from kavo_core.concurrency import syncify
from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.lm_invoker import BaseLMInvoker
from llama_index.core.base.embeddings.base import BaseEmbedding, Embedding
from llama_index.core.graph_stores.types import ChunkNode, PropertyGraphStore
from llama_index.core.llms import CompletionResponse, CompletionResponseGen, CustomLLM, LLMMetadata
from llama_index.core.llms.callbacks import llm_completion_callback
from llama_index.core.schema import BaseNode, MetadataMode
from llama_index.core.vector_stores.utils import node_to_metadata_dict
from pydantic import PrivateAttr

__all__ = ["DOCUMENT_ID_KEY", "InvokerEmbedding", "InvokerLLM", "LlamaIndexGraphRAGDataStore"]

DOCUMENT_ID_KEY = "document_id"


class InvokerLLM(CustomLLM):
    """A LlamaIndex language model answered by a ``kavo_inference`` invoker."""

    _invoker: BaseLMInvoker = PrivateAttr()

    def __init__(self, invoker: BaseLMInvoker, **kwargs: Any) -> None:
        super().__init__(**kwargs)
        self._invoker = invoker

    @property
    def metadata(self) -> LLMMetadata:
        return LLMMetadata(model_name=self._invoker.model_id, is_chat_model=False, is_function_calling_model=False)

    @llm_completion_callback()
    def complete(self, prompt: str, formatted: bool = False, **kwargs: Any) -> CompletionResponse:
        return CompletionResponse(text=syncify(self._invoker.invoke)("", prompt).text)

    @llm_completion_callback()
    async def acomplete(self, prompt: str, formatted: bool = False, **kwargs: Any) -> CompletionResponse:
        return CompletionResponse(text=(await self._invoker.invoke("", prompt)).text)

    @llm_completion_callback()
    def stream_complete(self, prompt: str, formatted: bool = False, **kwargs: Any) -> CompletionResponseGen:
        response = self.complete(prompt, formatted=formatted, **kwargs)

        def one() -> CompletionResponseGen:
            yield CompletionResponse(text=response.text, delta=response.text)

        return one()


class InvokerEmbedding(BaseEmbedding):
    """A LlamaIndex embedding model computed by a ``kavo_inference`` invoker."""

    _invoker: BaseEMInvoker = PrivateAttr()

    def __init__(self, invoker: BaseEMInvoker, **kwargs: Any) -> None:
        super().__init__(model_name=invoker.model_name, **kwargs)
        self._invoker = invoker

    def _get_query_embedding(self, query: str) -> Embedding:
        return self._get_text_embeddings([query])[0]

    async def _aget_query_embedding(self, query: str) -> Embedding:
        return (await self._aget_text_embeddings([query]))[0]

    def _get_text_embedding(self, text: str) -> Embedding:
        return self._get_text_embeddings([text])[0]

    async def _aget_text_embedding(self, text: str) -> Embedding:
        return (await self._aget_text_embeddings([text]))[0]

    def _get_text_embeddings(self, texts: list[str]) -> list[Embedding]:
        return [list(vector) for vector in syncify(self._invoker.invoke)(list(texts))]

    async def _aget_text_embeddings(self, texts: list[str]) -> list[Embedding]:
        return [list(vector) for vector in await self._invoker.invoke(list(texts))]


class LlamaIndexGraphRAGDataStore(PropertyGraphStore):
    """A property graph store with the extraction model ``llm`` and the ``embed_model``.

    Either model may be None. Each kind removes a document's graph content by its id.
    """

    llm: InvokerLLM | None
    embed_model: InvokerEmbedding | None

    def _set_models(self, lm_invoker: BaseLMInvoker | None, em_invoker: BaseEMInvoker | None) -> None:
        self.llm = InvokerLLM(lm_invoker) if lm_invoker is not None else None
        self.embed_model = InvokerEmbedding(em_invoker) if em_invoker is not None else None

    def upsert_llama_nodes(self, llama_nodes: list[BaseNode]) -> None:
        """Keep text nodes as chunk nodes, with the "document_id" of their metadata.

        LlamaIndex's conversion writes the node's source-document id under that key ("None" for a
        node without one), which would hide the document that the chunk was indexed under.
        """
        chunks = []
        for llama_node in llama_nodes:
            properties = node_to_metadata_dict(llama_node, remove_text=True)
            properties.pop(DOCUMENT_ID_KEY, None)
            if DOCUMENT_ID_KEY in llama_node.metadata:
                properties[DOCUMENT_ID_KEY] = llama_node.metadata[DOCUMENT_ID_KEY]
            chunks.append(
                ChunkNode(
                    text=llama_node.get_content(metadata_mode=MetadataMode.NONE),
                    id_=llama_node.id_,
                    properties=properties,
                    embedding=llama_node.embedding,
                )
            )
        self.upsert_nodes(chunks)

    @abstractmethod
    async def delete_by_document_id(self, document_id: str, **kwargs: Any) -> None:
        """Remove the chunk nodes of the document and what only they gave the graph."""
