"""Logging facilities of the family's core package."""

from __future__ import annotations

from kavo_core.utils.logger_manager import LoggerManager

__all__ = ["LoggerManager"]
