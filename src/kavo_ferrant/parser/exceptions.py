"""Coded errors of the parsers."""

from __future__ import annotations

from kavo_ferrant.exceptions import BaseFerrantError


class InvalidConfigError(BaseFerrantError, ValueError):
    """A parser was given a setting or option it rejects."""

    code = "KAVO-XRN-INVALID-CONFIG"
    default_message = "The parser configuration is invalid. Please check the provided options."
