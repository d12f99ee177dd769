"""What the PPTX loader takes from python-pptx beyond its public objects: the tags of the members
of a shape tree, each collection's own way of making a shape of one (its placeholders among
them), and a paragraph's element. Every such name is used here; those of its modules are looked
up at import, those it sets on its objects where they are read."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any

from pptx.oxml.text import CT_TextParagraph
from pptx.shapes.base import BaseShape

from kavo_ferrant.loader.office_package.reader_internals import ReaderInternals

if TYPE_CHECKING:
    from pptx.shapes.shapetree import _BaseGroupShapes
    from pptx.text.text import _Paragraph

_GROUP_SHAPE = "pptx.oxml.shapes.groupshape"
_INTERNALS = ReaderInternals(
    "python-pptx",
    "1.0.2",
    {_GROUP_SHAPE: ("CT_GroupShape._shape_tags",), "pptx.shapes.shapetree": ("_BaseShapes._shape_factory",)},
)


def shape_tags(component: str) -> tuple[str, ...]:
    """The tags of the members of a shape tree that python-pptx counts as shapes."""
    _INTERNALS.require(component)
    return _INTERNALS[f"{_GROUP_SHAPE}.CT_GroupShape._shape_tags"]


def shape_of(shapes: _BaseGroupShapes, member: Any, component: str) -> BaseShape:
    """The shape that `shapes` makes of its member `member`."""
    return _INTERNALS.attribute(shapes, "_shape_factory", component)(member)


def paragraph_element(paragraph: _Paragraph, component: str) -> CT_TextParagraph:
    """The `a:p` element of a paragraph of a text frame."""
    return _INTERNALS.attribute(paragraph, "_p", component)
