"""unoserver's server, with every document loaded hidden.

Debian 12's no-GUI LibreOffice (7.4) aborts when Calc opens a document in a visible frame, which
unoserver 3.7 asks for; a hidden load converts the same way. Run with the unoserver venv's Python.
"""

from __future__ import annotations

import sys
from typing import Any

import uno  # noqa: F401 - makes the `com.sun.star` modules importable
from com.sun.star.beans import PropertyValue
from unoserver import converter, server

_HIDDEN = PropertyValue(Name="Hidden", Value=True)


class _HiddenDesktop:
    def __init__(self, desktop: Any) -> None:
        self._desktop = desktop

    def loadComponentFromURL(self, url: str, frame: str, flags: int, properties: Any) -> Any:  # noqa: N802 - UNO's name
        return self._desktop.loadComponentFromURL(url, frame, flags, (*properties, _HIDDEN))

    def __getattr__(self, name: str) -> Any:
        return getattr(self._desktop, name)


_plain_init = converter.UnoConverter.__init__


def _hidden_init(self: Any, *args: Any, **kwargs: Any) -> None:
    _plain_init(self, *args, **kwargs)
    self.desktop = _HiddenDesktop(self.desktop)


converter.UnoConverter.__init__ = _hidden_init

if __name__ == "__main__":
    sys.exit(server.main())
