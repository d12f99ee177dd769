from __future__ import annotations

import copy
import types

import pytest
from kavo_core.schema import Chunk
from pydantic import ValidationError

from kavo_ferrant.model import Element, ElementMetadata
from kavo_ferrant.model.element import HEADING, MAX_HEADING_LEVEL, TABLE, UNCATEGORIZED_TEXT

BASE = {"source": "report.pdf", "source_type": "pdf", "loaded_datetime": "2025-01-01 09:00:00"}


def element_dict(**metadata):
    return {"text": "Hello", "structure": "paragraph", "metadata": {**BASE, **metadata}}


def test_dict_round_trip_keeps_extra_keys_in_order_and_drops_unknown_top_level_keys():
    given = element_dict(page_number=3, coordinates=[1.0, 2.0, 3.0, 4.0])
    given["score"] = 0.5
    element = Element.from_dict(given)
    element.metadata.chunk_id = "late"

    [dumped] = Element.to_list_dict([element])

    assert dumped == {
        "text": "Hello",
        "structure": "paragraph",
        "metadata": {**BASE, "page_number": 3, "coordinates": [1.0, 2.0, 3.0, 4.0], "chunk_id": "late"},
    }
    assert list(dumped) == ["text", "structure", "metadata"]
    assert list(dumped["metadata"]) == [
        "source", "source_type", "loaded_datetime", "page_number", "coordinates", "chunk_id",
    ]


def test_missing_structure_defaults_to_uncategorized_and_is_written_back():
    element = Element.from_dict({"text": "x", "metadata": dict(BASE)})
    assert element.structure == UNCATEGORIZED_TEXT
    assert Element.to_list_dict([element])[0]["structure"] == "uncategorized"


def test_from_dict_does_not_change_its_argument():
    given = element_dict(nested={"a": [1]})
    before = copy.deepcopy(given)
    Element.from_dict(given)
    assert given == before


@pytest.mark.parametrize(
    ("given", "error", "key"),
    [
        pytest.param({"metadata": dict(BASE)}, KeyError, "text", id="no-text"),
        pytest.param({}, KeyError, "text", id="no-text-no-metadata-reports-text-first"),
        pytest.param({"text": "x"}, KeyError, "metadata", id="no-metadata"),
    ],
)
def test_from_dict_missing_keys(given, error, key):
    with pytest.raises(error) as caught:
        Element.from_dict(given)
    assert caught.value.args == (key,)


@pytest.mark.parametrize(
    "metadata",
    [
        pytest.param(["source", "report.pdf"], id="list"),
        pytest.param(None, id="none"),
        pytest.param(ElementMetadata(**BASE), id="record-not-mapping"),
        pytest.param({**BASE, 1: "one"}, id="non-string-key"),
    ],
)
def test_from_dict_rejects_metadata_that_is_not_a_string_keyed_mapping(metadata):
    with pytest.raises(TypeError):
        Element.from_dict({"text": "x", "metadata": metadata})


@pytest.mark.parametrize(
    ("given", "field"),
    [
        pytest.param({"text": 1, "metadata": BASE}, "text", id="text-int"),
        pytest.param({"text": b"x", "metadata": BASE}, "text", id="text-bytes"),
        pytest.param({"text": "x", "structure": None, "metadata": BASE}, "structure", id="structure-none"),
        pytest.param({"text": "x", "metadata": {**BASE, "source": 3}}, "source", id="source-int"),
        pytest.param(
            {"text": "x", "metadata": {k: v for k, v in BASE.items() if k != "loaded_datetime"}},
            "loaded_datetime",
            id="loaded-datetime-missing",
        ),
        pytest.param(
            {"text": "x", "metadata": {k: v for k, v in BASE.items() if k != "source_type"}},
            "source_type",
            id="source-type-missing",
        ),
    ],
)
def test_from_dict_validation_error_names_the_field(given, field):
    with pytest.raises(ValidationError) as caught:
        Element.from_dict(given)
    assert [error["loc"][-1] for error in caught.value.errors()] == [field]


def test_constructor_stores_given_record_itself_and_ignores_unknown_keywords():
    metadata = ElementMetadata(**BASE)
    element = Element(text="x", metadata=metadata, colour="red")
    assert element.metadata is metadata
    assert not hasattr(element, "colour")


def test_constructor_rejects_metadata_that_is_neither_record_nor_mapping():
    with pytest.raises(ValidationError) as caught:
        Element(text="x", metadata="report.pdf")
    assert caught.value.errors()[0]["loc"] == ("metadata",)


def test_loaded_datetime_accepts_any_string():
    assert ElementMetadata(**{**BASE, "loaded_datetime": "yesterday"}).loaded_datetime == "yesterday"


def test_missing_extra_key_reads_as_attribute_error():
    with pytest.raises(AttributeError):
        ElementMetadata(**BASE).page_number


def test_metadata_copy_with_update_stores_unknown_keys_as_extra_keys():
    original = ElementMetadata(**BASE, media=[{"media_id": "image_1"}])
    deep = original.model_copy(deep=True, update={"page_number": 2})
    deep.media[0]["media_id"] = "changed"
    assert deep.model_dump() == {**BASE, "media": [{"media_id": "changed"}], "page_number": 2}
    assert original.media == [{"media_id": "image_1"}]


def test_to_chunk_carries_text_id_structure_and_every_metadata_key():
    element = Element.from_dict({"text": "| a |", "structure": TABLE, "metadata": {**BASE, "chunk_id": "f-1", "order": 1}})
    chunk = element.to_chunk()
    assert (chunk.content, chunk.id) == ("| a |", "f-1")
    assert chunk.metadata == {**BASE, "chunk_id": "f-1", "order": 1, "structure": "table"}


def test_to_chunk_overwrites_a_structure_metadata_key_which_then_does_not_come_back():
    element = Element(text="x", structure="title", metadata={**BASE, "chunk_id": "c", "structure": "old"})
    chunk = element.to_chunk()
    assert chunk.metadata["structure"] == "title"
    back = Element.from_chunk(chunk)
    assert back.structure == "title"
    assert "structure" not in back.metadata.model_dump()


@pytest.mark.parametrize(
    "chunk_id",
    [pytest.param(None, id="none"), pytest.param("", id="empty"), pytest.param(0, id="zero"), pytest.param([], id="empty-list")],
)
def test_to_chunk_needs_a_non_empty_chunk_id(chunk_id):
    element = Element(text="x", metadata={**BASE, "chunk_id": chunk_id})
    with pytest.raises(AttributeError, match=r"^Missing required metadata field: 'chunk_id'$"):
        element.to_chunk()


def test_to_chunk_without_chunk_id_key():
    with pytest.raises(AttributeError, match=r"^Missing required metadata field: 'chunk_id'$"):
        Element(text="x", metadata=BASE).to_chunk()


def test_chunk_round_trip_restores_element():
    element = Element(text="x", structure=HEADING[2], metadata={**BASE, "chunk_id": "c-1", "page_number": 4})
    assert Element.from_chunk(element.to_chunk()) == element


def test_from_chunk_leaves_the_chunk_unchanged():
    chunk = Chunk(content="x", metadata={**BASE, "structure": "title", "chunk_id": "c"}, id="c")
    element = Element.from_chunk(chunk)
    assert element.structure == "title"
    assert element.metadata.model_dump() == {**BASE, "chunk_id": "c"}
    assert chunk.metadata["structure"] == "title"


def test_from_chunk_without_structure_is_uncategorized():
    assert Element.from_chunk(Chunk(content="x", metadata=dict(BASE), id="c")).structure == UNCATEGORIZED_TEXT


def test_from_chunk_needs_the_mandatory_metadata():
    with pytest.raises(ValidationError) as caught:
        Element.from_chunk(Chunk(content="x", metadata={"source": "a", "source_type": "pdf"}, id="c"))
    assert caught.value.errors()[0]["loc"][-1] == "loaded_datetime"


@pytest.mark.parametrize(
    "convert",
    [Element.to_list_dict, Element.from_list_dict, Element.to_list_chunk, Element.from_list_chunk],
    ids=lambda function: function.__name__,
)
def test_list_conversions_of_empty_list(convert):
    assert convert([]) == []


def test_list_conversions_keep_order_and_stop_at_first_failure():
    elements = [Element(text=str(n), metadata={**BASE, "chunk_id": f"c{n}"}) for n in range(3)]
    chunks = Element.to_list_chunk(elements)
    assert [chunk.id for chunk in chunks] == ["c0", "c1", "c2"]
    assert Element.from_list_chunk(chunks) == elements
    assert Element.from_list_dict(Element.to_list_dict(elements)) == elements

    del elements[1].metadata.chunk_id
    with pytest.raises(AttributeError, match="chunk_id"):
        Element.to_list_chunk(elements)


def test_heading_words_by_level():
    assert len(HEADING) == MAX_HEADING_LEVEL + 1 == 7
    assert (HEADING[0], HEADING[1], HEADING[MAX_HEADING_LEVEL]) == ("heading", "heading 1", "heading 6")


class _SiteMetadata(ElementMetadata):
    site: str = "intranet"


@pytest.mark.parametrize(
    ("second", "error"),
    [
        pytest.param({"metadata": dict(BASE)}, KeyError, id="no-text"),
        pytest.param({"text": "x"}, KeyError, id="no-metadata"),
        pytest.param({"text": "x", "metadata": ElementMetadata(**BASE)}, TypeError, id="metadata-record"),
        pytest.param({"text": "x", "metadata": {**BASE, 2: "two"}}, TypeError, id="non-string-key"),
        pytest.param({"text": "x", "metadata": ("source",)}, TypeError, id="metadata-tuple"),
        pytest.param(Element(text="x", metadata=BASE), TypeError, id="element-record"),
        pytest.param({"text": "x", "structure": 7, "metadata": BASE}, ValidationError, id="structure-int"),
        pytest.param({"text": "x", "metadata": {**BASE, "source_type": None}}, ValidationError, id="source-type-none"),
    ],
)
def test_list_conversion_fails_as_the_single_conversion_on_the_first_bad_dict(second, error):
    elements = [element_dict(), second, {"text": "never read"}]
    with pytest.raises(error) as from_list:
        Element.from_list_dict(elements)
    with pytest.raises(error) as single:
        Element.from_dict(second)
    assert str(from_list.value) == str(single.value)


def test_list_conversion_takes_any_mapping_and_shares_no_record_or_dict_with_the_caller():
    record = ElementMetadata(**BASE, coordinates=[1, 2, 3, 4])
    given = [element_dict(coordinates=[1, 2, 3, 4]), {"text": "y", "metadata": types.MappingProxyType(dict(BASE))}]
    before = copy.deepcopy(given[0])

    elements = Element.from_list_dict(given)
    elements[0].metadata.page_number = 1
    dumped = Element.to_list_dict(elements)
    dumped[0]["metadata"]["coordinates"].append(5)

    assert given[0] == before
    assert elements[1].metadata.model_dump() == BASE
    assert elements[0].metadata.coordinates == [1, 2, 3, 4]
    assert dumped[0]["metadata"] is not given[0]["metadata"]
    assert Element.from_list_dict([{"text": "z", "metadata": record.model_dump()}])[0].metadata is not record


def test_dumps_keep_a_metadata_subclass_fields_and_drop_an_element_subclass_fields():
    class Anchored(Element):
        element_id: str = "e-1"

    element = Anchored(text="x", metadata=_SiteMetadata(**BASE, page_number=2))
    assert Element.to_list_dict([element]) == [
        {"text": "x", "structure": "uncategorized", "metadata": {**BASE, "site": "intranet", "page_number": 2}}
    ]


def test_dump_passes_reassigned_values_as_they_are():
    element = Element.from_dict(element_dict())
    element.structure = None
    element.metadata.media = ({"media_id": "image_1"},)
    [dumped] = Element.to_list_dict([element])
    assert dumped["structure"] is None
    assert dumped["metadata"]["media"] == ({"media_id": "image_1"},)
