"""Building the table elements of the text-layer table loaders and merging them into earlier output."""

from __future__ import annotations

from typing import Any

import pandas as pd

from kavo_ferrant.loader.pdf.pdf_loader_utils import merge_loaded_elements_by_coordinates
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.table_utils import frame_to_markdown


def create_table_element(
    rows: list[list[str]], element_metadata: ElementMetadata, **table_metadata: Any
) -> Element:
    """A table element rendering `rows` as Markdown; `table_metadata` follows the base keys."""
    # The header line holds the column positions, so the grid's first row stays a data row.
    text = frame_to_markdown(pd.DataFrame(rows))
    metadata = ElementMetadata(**vars(element_metadata), **table_metadata)
    return Element(text=text, structure=TABLE, metadata=metadata)


def merge_table_elements(
    table_elements: list[Element], loaded_elements: list[dict[str, Any]] | None, **kwargs: Any
) -> list[dict[str, Any]]:
    """The table elements alone, or merged by coordinates into the previous loader's output.

    Every keyword argument goes on to the merge, which reads `is_object_inside_box_threshold` and
    `merge_element_with_duplicates` and ignores the others.
    """
    if loaded_elements:
        table_elements = merge_loaded_elements_by_coordinates(
            table_elements, Element.from_list_dict(loaded_elements), **kwargs
        )
    return Element.to_list_dict(table_elements)
