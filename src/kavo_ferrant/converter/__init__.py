"""Conversion of legacy office documents before they are loaded."""

from __future__ import annotations

from kavo_ferrant.converter.base_converter import BaseConverter
from kavo_ferrant.converter.exceptions import ConversionError
from kavo_ferrant.converter.unoserver_converter import UnoserverConverter, UnoserverHostLocation
from kavo_ferrant.converter.unoserver_doc_to_docx_converter import UnoserverDocToDocxConverter

__all__ = [
    "BaseConverter",
    "ConversionError",
    "UnoserverConverter",
    "UnoserverDocToDocxConverter",
    "UnoserverHostLocation",
]
