"""The HTML JSON processor's working record: an element with its emission number."""

from __future__ import annotations

import copy
from typing import Any

from kavo_ferrant.model.element import Element
from kavo_ferrant.utils.html_constants import ItemDataKeys


class NestedElement(Element):
    element_id: int = 0

    def to_element(self) -> Element:
        metadata = copy.deepcopy(self.metadata)
        setattr(metadata, ItemDataKeys.ELEMENT_ID, self.element_id)
        return Element(text=self.text, structure=self.structure, metadata=metadata)

    def to_dict(self) -> dict[str, Any]:
        return Element.to_list_dict([self.to_element()])[0]
