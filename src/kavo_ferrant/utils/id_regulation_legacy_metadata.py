"""Backward-compatible reads of regulation metadata keys that a newer key replaced.

All fallbacks live here so that they can be removed together when the deprecation
window closes.
"""

from __future__ import annotations

import warnings
from collections.abc import Mapping
from typing import Any

from kavo_core.logging import LoggerManager

logger = LoggerManager().get_logger(__name__)

# Superseded keys already logged in this process; only decides whether a log line is written.
_REPORTED_LEGACY_KEYS: set[str] = set()


def read_amends_regulations(
    metadata: Mapping[str, Any], current_key: str, legacy_key: str
) -> list[str]:
    """Amended-regulation ids under `current_key`, falling back to the superseded `legacy_key`."""
    if current_key in metadata:
        # A present but empty current key means "amends nothing": a stale legacy value must not win.
        return _coerce_to_id_list(metadata[current_key])
    legacy_value = metadata.get(legacy_key)
    if not legacy_value:
        return []
    _report_legacy_key(legacy_key, current_key)
    return _coerce_to_id_list(legacy_value)


def _coerce_to_id_list(value: Any) -> list[str]:
    if not value:
        return []
    if isinstance(value, str):
        # Wrapped, never iterated: iterating would give one id per character.
        return [value]
    return list(value)


def _report_legacy_key(legacy_key: str, current_key: str) -> None:
    message = (
        f"Metadata key {legacy_key!r} is deprecated and will stop being read in a future release; "
        f"it was superseded by {current_key!r}. This metadata was produced by an older version of "
        "VIVarizareruVeveza -- re-parse the source document, or migrate the stored metadata, to keep "
        "its value from being dropped once the fallback is removed."
    )
    warnings.warn(message, DeprecationWarning, stacklevel=3)
    if legacy_key in _REPORTED_LEGACY_KEYS:
        return
    _REPORTED_LEGACY_KEYS.add(legacy_key)
    logger.warning(message)
