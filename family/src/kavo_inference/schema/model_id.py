"""Model ids written "provider/model name"."""

from __future__ import annotations

from dataclasses import dataclass

__all__ = ["ModelId"]


@dataclass(frozen=True)
class ModelId:
    provider: str
    name: str

    def __post_init__(self) -> None:
        if not self.provider or not self.name or "/" in self.provider:
            raise ValueError(
                f"Invalid model id provider={self.provider!r}, name={self.name!r}: both must be non-empty "
                "and the provider must hold no '/'; for example ModelId('google', 'gemini-2.5-flash')."
            )

    @classmethod
    def from_string(cls, model_id: str) -> ModelId:
        provider, separator, name = model_id.partition("/")
        if not separator:
            raise ValueError(
                f"Invalid model id {model_id!r}: write it as 'provider/model name', "
                "for example 'google/gemini-2.5-flash'."
            )
        return cls(provider, name)

    def __str__(self) -> str:
        return f"{self.provider}/{self.name}"
