"""Made-up credentials and a cache double shared by the cloud loader tests."""

from __future__ import annotations

from pathlib import Path
from typing import Any

from kavo_datastore.cache.hybrid_cache.hybrid_cache import BaseHybridCache

from kavo_ferrant.loader.pdf import MORVAVisionOCRRawLoader

# Made-up credentials; the stand-ins accept only these.
OCR_USERNAME = "ocr-user-made-up-4f1d"
OCR_PASSWORD = "ocr-password-made-up-93ab"
OCR_API_KEY = "ocr-api-key-made-up-7c20"
AZURE_KEY = "azure-key-made-up-d81e55"
ADOBE_CLIENT_ID = "adobe-client-made-up-2b6c"
ADOBE_CLIENT_SECRET = "adobe-secret-made-up-e019"
OCR_CREDENTIALS = {"username": OCR_USERNAME, "password": OCR_PASSWORD, "api_key": OCR_API_KEY}

SCAN = Path(__file__).resolve().parents[2] / "fixtures" / "regulations" / "perpres-161-2024.pdf"


class MemoryCache(BaseHybridCache):
    """A hybrid cache held in memory, which can be told to fail."""

    def __init__(self, fail_retrieve: bool = False, fail_store: bool = False) -> None:
        self.entries: dict[str, Any] = {}
        self.fail_retrieve = fail_retrieve
        self.fail_store = fail_store
        self.calls: list[tuple[str, str]] = []

    async def retrieve(self, key: str) -> Any:
        self.calls.append(("retrieve", key))
        if self.fail_retrieve:
            raise ConnectionError("cache store unreachable")
        return self.entries.get(key)

    async def store(self, key: str, value: Any, ttl: float | None = None) -> None:
        self.calls.append(("store", key))
        if self.fail_store:
            raise ConnectionError("cache store is read-only")
        self.entries[key] = value


class UnusedRawLoader(MORVAVisionOCRRawLoader):
    """A raw loader for tests that bring the answer themselves."""

    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> dict[str, Any]:
        raise AssertionError("the raw loader must not be called")
