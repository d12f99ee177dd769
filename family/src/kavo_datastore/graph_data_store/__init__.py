"""Graph RAG stores over LightRAG, Graphiti and LlamaIndex; import each from its own module."""
