"""The raw loader of Azure AI Document Intelligence: analyse a PDF and return the result as a dict."""

from __future__ import annotations

import json
import os
from collections.abc import Sequence
from typing import Any

from azure.ai.documentintelligence import DocumentIntelligenceClient
from azure.ai.documentintelligence.models import AnalyzeDocumentRequest
from azure.core.credentials import AzureKeyCredential
from kavo_core.logging import LoggerManager
from kavo_datastore.cache.hybrid_cache.hybrid_cache import BaseHybridCache
from kavo_datastore.cache.hybrid_cache.utils import generate_cache_key

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_sources import opened_file, reading_path
from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.loader.pdf.cloud_loader_utils import retrieve_cached_result, store_cached_result

_DEFAULT_MODEL_ID = "prebuilt-layout"


class AzureAIDocumentIntelligenceRawLoader(BaseLoader):
    """Runs one analysis of the PDF and returns the service's result layout as a plain dict."""

    file_error = UnreadablePDFError

    def __init__(self, endpoint: str, key: str, cache: BaseHybridCache | None = None) -> None:
        self.endpoint = endpoint
        self.key = key
        self.cache = cache
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension("PDF")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> dict[str, Any]:
        """Analyse the PDF at `source` with `model_id` and `features`; a cache may answer instead."""
        model_id = kwargs.get("model_id", _DEFAULT_MODEL_ID)
        features = kwargs.get("features", [])
        prefix = self._build_cache_key_prefix(model_id, features)
        key = generate_cache_key(reading_path(source), prefix) if self.cache is not None else None
        self.logger.info(f"Cache: {type(self.cache).__name__}; cache_key: {key}")
        cached = retrieve_cached_result(self.cache, key, source, self.logger)
        if cached is not None:
            return cached
        client = DocumentIntelligenceClient(endpoint=self.endpoint, credential=AzureKeyCredential(self.key))
        with opened_file(source) as stream:
            request = AnalyzeDocumentRequest(bytes_source=stream.read())
            poller = client.begin_analyze_document(model_id, request, features=features)
        result = poller.result().as_dict()
        store_cached_result(self.cache, key, result, source, self.logger)
        return result

    @staticmethod
    def _build_cache_key_prefix(model_id: str, features: Sequence[str]) -> str:
        return json.dumps({"features": sorted(features), "model_id": model_id}, sort_keys=True, separators=(",", ":"))
