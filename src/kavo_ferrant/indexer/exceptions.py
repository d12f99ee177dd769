"""Coded errors of the indexers."""

from __future__ import annotations

from kavo_ferrant.exceptions import BaseFerrantError


class MissingSettingError(BaseFerrantError, KeyError):
    """An indexer's operation was called without a keyword setting that it needs; a ``KeyError`` too."""

    code = "KAVO-XRN-MISSING-SETTING"
    default_message = "A setting that the indexer needs is missing. Please pass it as a keyword argument."

    def __str__(self) -> str:
        # A KeyError shows its argument quoted, as a key; this one is a sentence naming the key.
        return self.message
