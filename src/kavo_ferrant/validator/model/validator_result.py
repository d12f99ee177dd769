"""The outcome of one validator."""

from __future__ import annotations

from typing import Any

from pydantic import BaseModel, Field


class ValidatorResult(BaseModel):
    is_valid: bool
    source_validator: str
    message: str = ""
    params: dict[str, Any] = Field(default_factory=dict)
