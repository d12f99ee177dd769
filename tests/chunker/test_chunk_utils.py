from __future__ import annotations

import pytest

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.chunker.table import TableChunker
from kavo_ferrant.chunker.utils import ORIGINAL_FILE_METADATA, copy_metadata, create_base_chunk_metadata, set_metadata_values
from kavo_ferrant.model import ElementMetadata

BASE = {"source": "report.pdf", "source_type": "pdf", "loaded_datetime": "2001-02-03 04:05:06"}


def test_only_the_origin_is_carried():
    metadata = ElementMetadata(**BASE, page_number=2, coordinates=[0, 1, 2, 3], media=[])
    assert create_base_chunk_metadata(metadata).model_dump() == BASE


@pytest.mark.parametrize(
    ("extra", "expected"),
    [
        pytest.param({}, BASE, id="absent"),
        pytest.param({ORIGINAL_FILE_METADATA: None}, BASE, id="none"),
        pytest.param({ORIGINAL_FILE_METADATA: {}}, {**BASE, ORIGINAL_FILE_METADATA: {}}, id="empty-mapping"),
        pytest.param({ORIGINAL_FILE_METADATA: 0}, {**BASE, ORIGINAL_FILE_METADATA: 0}, id="zero"),
    ],
)
def test_original_file_metadata_is_carried_unless_none(extra, expected):
    assert create_base_chunk_metadata(ElementMetadata(**BASE, **extra)).model_dump() == expected


def test_original_file_metadata_is_a_deep_copy():
    original = {"drive": {"id": "f1", "owners": ["ana"]}}
    metadata = ElementMetadata(**BASE, original_file_metadata=original)

    first = create_base_chunk_metadata(metadata)
    second = create_base_chunk_metadata(metadata)
    first.original_file_metadata["drive"]["owners"].append("budi")

    assert metadata.original_file_metadata == {"drive": {"id": "f1", "owners": ["ana"]}}
    assert second.original_file_metadata["drive"]["owners"] == ["ana"]
    assert metadata.original_file_metadata is original


def test_plain_mapping_is_not_accepted():
    with pytest.raises(AttributeError):
        create_base_chunk_metadata(dict(BASE))


class OrderedMetadata(ElementMetadata):
    order: float = 0.0


def record_state(metadata: ElementMetadata) -> tuple:
    return (
        list(metadata.model_dump().items()),
        dict(vars(metadata)),
        metadata.model_extra,
        metadata.model_fields_set,
    )


@pytest.mark.parametrize(
    "values",
    [
        pytest.param({"chunk_id": "c-1", "heading 1": "Scope", "page_number": 9, "order": 1.0}, id="extra-keys"),
        pytest.param({"source": "other.pdf", "title": "T"}, id="validated-field"),
        pytest.param({"copy": "shadowing a method", "_private_like": 1}, id="class-attribute-and-underscore"),
    ],
)
@pytest.mark.parametrize("record_type", [ElementMetadata, OrderedMetadata], ids=["metadata", "subclass-with-field"])
def test_bulk_metadata_write_leaves_the_record_as_setattr_does(values, record_type):
    written, assigned = (record_type(**BASE, page_number=2, media=[]) for _ in range(2))
    set_metadata_values(written, values)
    for key, value in values.items():
        setattr(assigned, key, value)
    assert record_state(written) == record_state(assigned)


def test_metadata_copy_is_a_deep_copy_that_keeps_shared_values_shared():
    shared = ["ana"]
    metadata = ElementMetadata(**BASE, owners=shared, drive={"owners": shared, "id": "f1"}, order=1.0, note=None)
    duplicate = copy_metadata(metadata)

    assert duplicate == metadata.model_copy(deep=True)
    assert list(duplicate.model_dump()) == list(metadata.model_dump())
    assert duplicate.owners is not shared and duplicate.drive["owners"] is duplicate.owners
    duplicate.drive["id"] = "changed"
    duplicate.page_number = 3
    assert metadata.drive["id"] == "f1" and not hasattr(metadata, "page_number")


def _fruit_table() -> dict:
    rows = [["name", "qty"], ["apple", "3"], ["pear", "10"], ["plum", "7"], ["fig", "12"]]
    return {"text": "fruit", "structure": "table", "metadata": {**BASE, "raw_table": rows}}


@pytest.mark.parametrize(
    "make_chunks",
    [
        pytest.param(
            lambda: StructuredElementChunker().chunk(
                [{"text": f"Paragraph {n} " * 20, "structure": "paragraph", "metadata": BASE} for n in range(3)],
                text_chunk_size=120,
                text_chunk_overlap=0,
            ),
            id="structured-element-chunker",
        ),
        pytest.param(lambda: TableChunker(chunk_size=60).chunk([_fruit_table()]), id="table-chunker-cut"),
        pytest.param(lambda: TableChunker().chunk([_fruit_table()]), id="table-chunker-whole"),
    ],
)
def test_order_is_the_position_as_a_float(make_chunks) -> None:
    orders = [chunk["metadata"]["order"] for chunk in make_chunks()]
    # 3 == 3.0, so the type is compared too.
    assert [(type(order), order) for order in orders] == [(float, float(n)) for n in range(1, len(orders) + 1)]
