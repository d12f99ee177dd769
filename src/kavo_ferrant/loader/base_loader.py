"""The contract that every loader implements."""

from __future__ import annotations

import os
from abc import ABC, abstractmethod
from typing import Any, ClassVar

from kavo_ferrant.loader.loader_sources import DEFAULT_MAX_FILE_BYTES, entering_sources
from kavo_ferrant.utils.source_in_messages import naming_its_source


class BaseLoader(ABC):
    """A loader turns one source into elements. A source given as a path object (``os.PathLike``) reaches
    every loader's ``load`` as the string it stands for (see `loader_sources`).

    A loader that reads files names `file_error`, the error it raises for a file it cannot read: its
    ``load`` receives the path resolved in the caller's folder, after a missing path is refused with
    `FileNotFoundError`, a folder, a pipe or a device with that error, and what is no path with a
    `TypeError`. The door opens the file once and checks it as opened; the path names the file in
    elements and messages, and the loader's readers read ``opened_file(source)`` (or open
    ``reading_path(source)``), the file the door opened, never the path again, and no more of it than the
    `max_file_bytes` it had when checked; a larger file is refused with that error at once, as is one sized as
    empty that yields bytes. One that also takes the document's text in place of a path names
    `text_or_path_extensions` (lower case): a string without markup that ends in one of them is a path."""

    file_error: ClassVar[type[Exception] | None] = None
    text_or_path_extensions: ClassVar[tuple[str, ...]] = ()
    max_file_bytes: int = DEFAULT_MAX_FILE_BYTES

    def __init_subclass__(cls, **kwargs: Any) -> None:
        super().__init_subclass__(**kwargs)
        if "load" in vars(cls):
            cls.load = entering_sources(vars(cls)["load"])  # type: ignore[method-assign]
            # Readers' messages that name no file name the one this load is at.
            cls.load = naming_its_source(cls.load)  # type: ignore[method-assign]

    @abstractmethod
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> Any:
        """Load the document at `source`.

        `loaded_elements` is what the loaders before this one in a chain produced, ideally a list
        of element dicts; a loader that starts a chain may ignore it, one that adds to it returns
        the earlier elements together with its own. Keyword arguments customise the call; a loader
        ignores those it does not know, since a pipeline hands the same ones to every loader.
        The result is ideally a list of element dicts in the form of `Element`.
        """
