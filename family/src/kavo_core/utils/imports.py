"""Checks that optional packages are importable before a component uses them."""

from __future__ import annotations

import importlib.util

__all__ = ["check_optional_packages"]


def check_optional_packages(packages: str | list[str], extras: str | list[str] | None = None) -> None:
    """Raise ImportError naming the missing packages and the extras that install them."""
    names = [packages] if isinstance(packages, str) else list(packages)
    missing = [name for name in names if importlib.util.find_spec(name) is None]
    if not missing:
        return
    message = "Missing optional package(s): " + ", ".join(missing) + "."
    if extras:
        extra_names = [extras] if isinstance(extras, str) else list(extras)
        message += " Install them with the extra(s): " + ", ".join(extra_names) + "."
    raise ImportError(message)
