"""Package containing utility modules for Vector Indexer."""

from __future__ import annotations

from kavo_ferrant.indexer.vector.utils.vector_db_utils import create_datastore_instance, redact_em_invoker_kwargs

__all__ = ["create_datastore_instance", "redact_em_invoker_kwargs"]
