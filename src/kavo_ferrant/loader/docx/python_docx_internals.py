"""What the DOCX loader takes from python-docx beyond its public objects: the element of a table
cell that python-docx made while it resolved the row's grid, which it offers no public way to.
Every such name is used here and checked where it is read: python-docx sets it on each cell."""

from __future__ import annotations

from typing import TYPE_CHECKING

from docx.oxml.table import CT_Tc

from kavo_ferrant.loader.office_package.reader_internals import ReaderInternals

if TYPE_CHECKING:
    from docx.table import _Cell

_INTERNALS = ReaderInternals("python-docx", "1.2.0", {})


def cell_element(cell: _Cell, component: str) -> CT_Tc:
    """The `w:tc` element of a cell of python-docx's row grid."""
    return _INTERNALS.attribute(cell, "_tc", component)
