"""The Google Docs document loader."""

from __future__ import annotations

from kavo_ferrant.loader.google.google_docs_json_loader import GoogleDocsJSONLoader

__all__ = ["GoogleDocsJSONLoader"]
