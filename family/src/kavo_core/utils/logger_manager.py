"""Hands out the standard library's loggers by name."""

from __future__ import annotations

import logging

__all__ = ["LoggerManager"]


class LoggerManager:
    def get_logger(self, name: str) -> logging.Logger:
        return logging.getLogger(name)
