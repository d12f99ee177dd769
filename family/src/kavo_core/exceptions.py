"""The family's error base: coded errors with a user message and debug information."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any, ClassVar, TypedDict

__all__ = ["BaseError", "DebugInfo"]


class DebugInfo(TypedDict, total=False):
    class_name: str
    error_type: str
    original_message: str
    traceback: str


class BaseError(Exception):
    """Root of the family's coded errors.

    A subclass declared with ``abstract=True`` groups errors and cannot be raised itself;
    every other subclass must define ``code`` and ``default_message`` as strings.
    """

    code: ClassVar[str]
    default_message: ClassVar[str]
    _abstract: ClassVar[bool] = True

    def __init_subclass__(cls, *, abstract: bool = False, **kwargs: Any) -> None:
        super().__init_subclass__(**kwargs)
        cls._abstract = abstract
        if abstract:
            return
        for name in ("code", "default_message"):
            value = getattr(cls, name, None)
            if not isinstance(value, str):
                raise TypeError(
                    f"Coded error {cls.__name__} must define the class attribute {name!r} "
                    f"as a string, got {value!r}; declare it, or mark the class abstract=True."
                )

    def __init__(self, message: str | None = None, *, debug_info: Mapping[str, Any] | None = None) -> None:
        if type(self)._abstract:
            raise TypeError(
                f"{type(self).__name__} is an abstract error and cannot be raised; "
                "raise one of its concrete subclasses."
            )
        self.message: str = self.default_message if message is None else message
        self.debug_info: Mapping[str, Any] = {} if debug_info is None else debug_info
        super().__init__(self.message)

    def __repr__(self) -> str:
        return f"{type(self).__name__}(code={self.code!r}, message={self.message!r})"
