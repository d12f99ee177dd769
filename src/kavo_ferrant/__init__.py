"""kavo_ferrant: document processing for retrieval and indexing pipelines."""
