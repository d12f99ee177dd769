"""Build a small element list, save it as JSON, read it back and print it."""

from __future__ import annotations

from pathlib import Path

from kavo_ferrant.model import Element, ElementMetadata
from kavo_ferrant.model.element import HEADING, PARAGRAPH, TITLE
from kavo_ferrant.model.element_metadata import TXT
from kavo_ferrant.utils.file_utils import read_json_file, save_to_json

OUTPUT_FOLDER = Path(__file__).parent / "output"


def build_elements() -> list[Element]:
    metadata = {"source": "demo.txt", "source_type": TXT, "loaded_datetime": "2025-01-01 09:00:00"}
    texts = [
        (TITLE, "Annual report"),
        (HEADING[1], "Summary"),
        (PARAGRAPH, "Revenue grew by 12% over the year."),
    ]
    return [
        Element(text=text, structure=structure, metadata=ElementMetadata(**metadata, page_number=1))
        for structure, text in texts
    ]


def main() -> None:
    path = save_to_json(Element.to_list_dict(build_elements()), str(OUTPUT_FOLDER), "elements")
    print(f"saved to {path}")
    for element in Element.from_list_dict(read_json_file(path)):
        print(f"[{element.structure}] {element.text}  (page {element.metadata.page_number})")


if __name__ == "__main__":
    main()
