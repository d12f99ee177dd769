"""Retry settings shared by the family's clients."""

from __future__ import annotations

import random

from pydantic import BaseModel, ConfigDict, Field, model_validator

__all__ = ["RetryConfig"]


class RetryConfig(BaseModel):
    """How often and how patiently a failed call is tried again.

    ``max_retries`` counts the attempts after the first; waits grow from ``base_delay`` by doubling
    up to ``max_delay`` seconds, with a random addition when ``jitter`` is on. ``timeout`` bounds
    each attempt (None: no bound of its own). ``retry_on_exceptions`` lists the error types that a
    client retries besides its own transient failures. Unknown fields are rejected.
    """

    model_config = ConfigDict(extra="forbid", arbitrary_types_allowed=True)

    max_retries: int = Field(default=3, ge=0)
    base_delay: float = Field(default=1.0, ge=0.0)
    max_delay: float = Field(default=10.0, ge=0.0)
    jitter: bool = True
    timeout: float | None = Field(default=None, gt=0.0)
    retry_on_exceptions: tuple[type[BaseException], ...] = ()

    @model_validator(mode="after")
    def _delays_in_order(self) -> RetryConfig:
        if self.max_delay < self.base_delay:
            raise ValueError(
                f"max_delay ({self.max_delay}) must not be below base_delay ({self.base_delay})"
            )
        return self

    def delay_before_retry(self, retry_number: int) -> float:
        """Seconds to wait before retry ``retry_number`` (counted from 1)."""
        delay = self.base_delay * 2 ** (retry_number - 1)
        if self.jitter:
            delay += random.uniform(0.0, self.base_delay)
        return min(delay, self.max_delay)
