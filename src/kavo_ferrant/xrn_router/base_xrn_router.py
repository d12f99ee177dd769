"""The contract that every router implements."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any

from kavo_ferrant.utils.file_utils import taking_path_objects
from kavo_ferrant.utils.source_in_messages import naming_its_source


class BaseXRNRouter(ABC):
    """A router names the kind of component a pipeline should apply to a source next; it never runs it.
    A source given as a path object (``os.PathLike``) reaches every router's ``route`` as the string it stands for."""

    def __init_subclass__(cls, **kwargs: Any) -> None:
        super().__init_subclass__(**kwargs)
        if "route" in vars(cls):
            cls.route = taking_path_objects(vars(cls)["route"])  # type: ignore[method-assign]
            # Readers' messages that name no file name the one this route is at.
            cls.route = naming_its_source(cls.route)  # type: ignore[method-assign]

    @abstractmethod
    def route(self, *args: Any, **kwargs: Any) -> Any:
        """Classify the source and return a routing dict."""
