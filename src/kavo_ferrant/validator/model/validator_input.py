"""The file under validation: an open binary handle and the facts validators read about it."""

from __future__ import annotations

import contextlib
import mimetypes
import os
from io import IOBase
from types import TracebackType

from pydantic import BaseModel, ConfigDict


class ValidatorInput(BaseModel):
    model_config = ConfigDict(arbitrary_types_allowed=True)

    name: str
    extension: str
    size: int
    file: IOBase
    content_type: str | None = None

    @classmethod
    def from_path(cls, path: str) -> ValidatorInput:
        """Opens `path` for binary reading; the handle keeps `path` as its name."""
        name = os.path.basename(path)
        size = os.path.getsize(path)
        extension = os.path.splitext(path)[1].lstrip(".").lower()
        content_type = mimetypes.guess_type(path)[0]
        handle = open(path, "rb")  # noqa: SIM115 - closed by close() or the context
        return cls.model_construct(
            name=name, extension=extension, size=size, file=handle, content_type=content_type
        )

    def close(self) -> None:
        with contextlib.suppress(Exception):
            if not self.file.closed:
                self.file.close()

    def __enter__(self) -> ValidatorInput:
        return self

    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc_value: BaseException | None,
        traceback: TracebackType | None,
    ) -> None:
        self.close()
