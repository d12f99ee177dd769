"""Request records of the Quillo web service."""

from __future__ import annotations

from typing import Any

from pydantic import BaseModel, ConfigDict

__all__ = ["GetWebPageRequest"]


class GetWebPageRequest(BaseModel):
    """One page to fetch: raw HTML or cleaned text, optionally extracted along a JSON Schema."""

    model_config = ConfigDict(extra="forbid")

    source: str
    return_html: bool = False
    json_schema: dict[str, Any] | None = None
