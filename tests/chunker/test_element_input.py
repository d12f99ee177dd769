"""What a chunker says when it is given anything but a list of element dicts."""

from __future__ import annotations

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.chunker.structured_element.structured_element_chunker import StructuredElementChunker
from kavo_ferrant.chunker.table.table_chunker import TableChunker
from kavo_ferrant.exceptions import InvalidElementsError

METADATA = {"source": "a.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-01 00:00:00"}
GOOD = {"text": "Satu", "structure": "paragraph", "metadata": METADATA}

BAD_INPUTS = {
    "a-string": ("just a string", r"takes a list of element dicts, not str \('just a string'\)"),
    "none": (None, r"takes a list of element dicts, not NoneType \(None\)"),
    "a-dict": (GOOD, r"takes a list of element dicts, not dict"),
    "no-metadata": ([{"text": "x"}], r"takes a list of element dicts, but element 0 has no 'metadata' key \(its keys: \['text'\]\)"),
    "no-text": ([GOOD, {"metadata": METADATA}], r"takes a list of element dicts, but element 1 has no 'text' key"),
    "a-string-element": ([GOOD, GOOD, "Pasal 1"], r"takes a list of element dicts, but element 2 must be a mapping, not str \('Pasal 1'\)"),
    "text-not-a-string": ([GOOD, {"text": 5, "metadata": METADATA}], r"takes a list of element dicts, but the text of element 1 must be a string, not int"),
    "metadata-a-list": ([{"text": "x", "metadata": ["source"]}], r"takes a list of element dicts, but the metadata of element 0 must be a mapping, not list"),
}


@pytest.mark.parametrize(("elements", "message"), BAD_INPUTS.values(), ids=BAD_INPUTS.keys())
@pytest.mark.parametrize(
    "chunker", [StructuredElementChunker(), TableChunker()], ids=["structured-element", "table"]
)
def test_a_chunker_given_anything_but_element_dicts_names_the_fault_and_its_place(chunker, elements, message) -> None:
    with pytest.raises(InvalidElementsError, match=rf"^{type(chunker).__name__}\.chunk {message}") as raised:
        chunker.chunk(elements, file_id="x")
    assert isinstance(raised.value, ValueError) and isinstance(raised.value, TypeError)


@pytest.mark.parametrize(
    ("elements", "message"),
    [BAD_INPUTS[name] for name in ("a-string", "none", "a-string-element", "metadata-a-list")],
    ids=["a-string", "none", "a-string-element", "metadata-a-list"],
)
def test_the_regulation_chunker_checks_its_input_the_same_way(elements, message) -> None:
    with pytest.raises(InvalidElementsError, match=rf"^IDRegulationChunker\.chunk {message}"):
        IDRegulationChunker().chunk(elements, file_id="x")


def test_a_list_of_element_dicts_still_chunks() -> None:
    chunks = StructuredElementChunker().chunk([GOOD, dict(GOOD, text="Dua")], file_id="x")
    assert [chunk["metadata"]["file_id"] for chunk in chunks] == ["x"]
