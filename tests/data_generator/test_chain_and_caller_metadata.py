from __future__ import annotations

import logging
import re

import pytest
from generator_helpers import element, metadata_of

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.data_generator.chunk_relation_metadata_data_generator import ChunkRelationMetadataDataGenerator
from kavo_ferrant.data_generator.metadata_enrichment_data_generator import MetadataEnrichmentDataGenerator

CHAIN_KEYS = ("file_id", "chunk_id", "previous_chunk", "next_chunk", "parent_chunk", "children_chunk", "order")
BASE = "abc-ChunkRelationMetadataDataGenerator"


def test_contract_requires_generate():
    class Incomplete(BaseDataGenerator):
        pass

    class Echo(BaseDataGenerator):
        def generate(self, elements, **kwargs):
            return [elements, kwargs]

    with pytest.raises(TypeError, match="abstract"):
        Incomplete()
    assert Echo().generate([1], k=2) == [[1], {"k": 2}]


def test_three_elements_get_one_chain(frozen):
    elements = [element("a"), element("b"), element("c")]
    before = frozen(elements)
    result = ChunkRelationMetadataDataGenerator().generate(elements, file_id="abc")
    assert metadata_of(result, *CHAIN_KEYS) == [
        ("abc", f"{BASE}-1", None, f"{BASE}-2", None, None, 1.0),
        ("abc", f"{BASE}-2", f"{BASE}-1", f"{BASE}-3", None, None, 2.0),
        ("abc", f"{BASE}-3", f"{BASE}-2", None, None, None, 3.0),
    ]
    assert all(type(e["metadata"]["order"]) is float for e in result)
    assert elements == before


@pytest.mark.parametrize(
    ("first_metadata", "kwargs", "expected_file_id"),
    [
        ({"file_id": "meta"}, {"file_id": "kw"}, "kw"),
        ({"file_id": "meta"}, {"file_id": ""}, "meta"),
        ({"file_id": ""}, {}, ""),
        ({"file_id": 7}, {}, 7),
        ({f: None for f in CHAIN_KEYS[1:5]} | {"file_id": "five"}, {}, "five"),
    ],
    ids=["keyword wins", "empty keyword falls back", "empty id kept", "number kept", "five of six keys"],
)
def test_file_id_resolution(first_metadata, kwargs, expected_file_id):
    elements = [element("a", **first_metadata), element("b", file_id="other")]
    result = ChunkRelationMetadataDataGenerator().generate(elements, **kwargs)
    assert [e["metadata"]["file_id"] for e in result] == [expected_file_id] * 2
    assert result[1]["metadata"]["chunk_id"] == f"{expected_file_id}-ChunkRelationMetadataDataGenerator-2"


def test_generated_file_id_is_shared_and_logged(caplog):
    caplog.set_level(logging.INFO, logger="ChunkRelationMetadataDataGenerator")
    result = ChunkRelationMetadataDataGenerator().generate([element("a"), element("b", file_id=None)])
    file_ids = {e["metadata"]["file_id"] for e in result}
    assert len(file_ids) == 1 and re.fullmatch(r"[0-9a-f]{32}", file_ids.pop())
    assert f"No file_id provided. Generated UUID: {result[0]['metadata']['file_id']}" in caplog.messages


def test_present_chain_keys_or_empty_input_return_the_same_list(caplog):
    caplog.set_level(logging.INFO)
    generator = ChunkRelationMetadataDataGenerator()
    linked = [element("a", **{key: None for key in CHAIN_KEYS[:6]}), element("b")]
    empty: list = []
    assert generator.generate(linked) is linked
    assert generator.generate(empty) is empty
    assert "Chunk relation metadata already exists. Skipping assignment." in caplog.messages
    assert "Input elements are empty. Skipping chunk relation metadata assignment." in caplog.messages


def test_malformed_elements_fail_before_the_skip_rule():
    with pytest.raises(KeyError):
        ChunkRelationMetadataDataGenerator().generate([{"text": "no metadata"}])
    with pytest.raises(ValueError, match="source_type"):
        ChunkRelationMetadataDataGenerator().generate([{"text": "x", "metadata": {"source": "s", "loaded_datetime": "d"}}])


@pytest.mark.parametrize(
    ("unpack", "keep", "kwargs", "expected"),
    [
        (("a", "b"), (), {"a": {"k": 1, "x": 2}, "b": {"k": 3, "x": None}}, {"k": 3, "x": 2}),
        (("a",), ("k",), {"a": {"k": 1}, "k": 5}, {"k": 5}),
        (("a",), ("k",), {"a": {"k": 1}, "k": None}, {"k": 1}),
        ((), ("tags",), {"tags": {"p": 1}}, {"tags": {"p": 1}}),
        ((), ("flag", "count"), {"flag": False, "count": 0}, {"flag": False, "count": 0}),
        ((), ("source",), {"source": "overwritten"}, {"source": "overwritten"}),
    ],
    ids=["later unpack wins, None never erases", "value beats unpacked", "None value leaves unpacked",
         "mapping kept whole", "falsy values kept", "mandatory key overwritten"],
)
def test_collected_metadata(unpack, keep, kwargs, expected, frozen):
    elements = [element("a", k=0, untouched="u"), element("b")]
    before = frozen(elements)
    result = MetadataEnrichmentDataGenerator(unpack, keep).generate(elements, **kwargs)
    for item in result:
        assert {key: item["metadata"][key] for key in expected} == expected
    assert result[0]["metadata"]["untouched"] == "u"
    assert "p" not in result[0]["metadata"]
    assert elements == before


@pytest.mark.parametrize(
    "kwargs", [{}, {"a": None}, {"a": {}}, {"a": {"k": None}, "v": None}], ids=["absent", "None", "empty", "all None"]
)
def test_nothing_collected_returns_the_same_list_unvalidated(kwargs):
    malformed = [{"not": "an element"}]
    assert MetadataEnrichmentDataGenerator(["a"], ["v"]).generate(malformed, **kwargs) is malformed


def test_metadata_enrichment_errors_and_edges():
    generator = MetadataEnrichmentDataGenerator(["a"])
    with pytest.raises(AttributeError):
        generator.generate([element("x")], a=["not", "a", "mapping"])
    with pytest.raises(TypeError):
        generator.generate([element("x")], a={1: "non-string key"})
    assert generator.generate([], a={"k": 1}) == []
    assert MetadataEnrichmentDataGenerator("ab").kwargs_to_unpack_into_metadata == ("a", "b")
