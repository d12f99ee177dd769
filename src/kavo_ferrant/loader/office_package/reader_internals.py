"""The names a loader takes from a reader library beyond its public entry points, looked up when
the loader's module is imported, so that a release that renames one fails with an error naming
the library and the versions the loader is made for, never as a damaged file."""

from __future__ import annotations

import importlib
from typing import Any

from kavo_ferrant.loader.exceptions import UnsupportedReaderVersionError


class ReaderInternals:
    """The names found of `library` (pinned to `versions`), by module and attribute path."""

    def __init__(self, library: str, versions: str, wanted: dict[str, tuple[str, ...]]) -> None:
        self.library = library
        self.versions = versions
        self._found: dict[str, Any] = {}
        self.missing: list[str] = []
        for module_name, names in wanted.items():
            try:
                module: Any = importlib.import_module(module_name)
            except ImportError:
                self.missing.extend(f"{module_name}.{name}" for name in names)
                continue
            for name in names:
                found = _attribute_path(module, name)
                if found is _MISSING:
                    self.missing.append(f"{module_name}.{name}")
                else:
                    self._found[f"{module_name}.{name}"] = found

    def __getitem__(self, name: str) -> Any:
        self.require()
        return self._found[name]

    def require(self, component: str | None = None) -> None:
        """Refuse to go on where a name is missing."""
        if self.missing:
            raise self.error(", ".join(self.missing), component)

    def attribute(self, owner: Any, name: str, component: str | None = None) -> Any:
        """An attribute that the library sets on its objects as they are made."""
        found = getattr(owner, name, _MISSING)
        if found is _MISSING:
            raise self.error(f"{type(owner).__name__}.{name}", component)
        return found

    def error(self, names: str, component: str | None) -> UnsupportedReaderVersionError:
        return UnsupportedReaderVersionError(
            f"The installed {self.library} lacks {names}, which this loader uses; it is made for {self.library} "
            f"{self.versions}. Install that version (pip install '{self.library}=={self.versions}').",
            component=component,
        )


_MISSING = object()


def _attribute_path(module: Any, path: str) -> Any:
    found = module
    for part in path.split("."):
        found = getattr(found, part, _MISSING)
        if found is _MISSING:
            return _MISSING
    return found
