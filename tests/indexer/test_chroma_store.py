from __future__ import annotations

import pytest
from kavo_core.concurrency import syncify
from kavo_core.schema import Chunk
from kavo_datastore.core.filters import F, QueryOptions
from kavo_datastore.data_store import ChromaDataStore
from kavo_inference import build_em_invoker


def test_chunks_persist_with_nested_metadata(tmp_path):
    folder = str(tmp_path / "store")
    metadata = {"file_id": "f", "order": 2.0, "media": [{"media_id": "m"}], "none": None, "flag": True}
    store = ChromaDataStore(collection_name="kavo-persist", persist_directory=folder).with_fulltext()
    syncify(store.fulltext.create)([Chunk(id="c1", content="text", metadata=metadata)])
    reopened = ChromaDataStore(collection_name="kavo-persist", persist_directory=folder).with_fulltext()
    (chunk,) = syncify(reopened.fulltext.retrieve)(filters=F.eq("metadata.file_id", "f"))
    assert (chunk.id, chunk.content, chunk.metadata) == ("c1", "text", metadata)


def test_patches_replace_scalar_fields_that_stop_being_scalars(tmp_path):
    invoker = build_em_invoker(model_id="deterministic/h", config={"dimensions": 4})
    store = ChromaDataStore(collection_name="kavo-patch", persist_directory=str(tmp_path)).with_vector(invoker)
    store.with_fulltext()
    syncify(store.fulltext.create)([Chunk(id="c1", content="a", metadata={"file_id": "f", "page": 1})])
    syncify(store.vector.update)(update_values={"metadata": {"page": {"from": 1}}}, filters=F.eq("metadata.file_id", "f"))
    assert syncify(store.get_size)(filters=F.eq("metadata.page", 1)) == 0
    assert syncify(store.fulltext.retrieve)(options=QueryOptions(limit=1))[0].metadata == {
        "file_id": "f", "page": {"from": 1}
    }


@pytest.mark.parametrize(
    ("build", "message"),
    [
        pytest.param(lambda: F.eq("metadata.file_id", {"$ne": ""}), "must be a string, number or boolean", id="operator"),
        pytest.param(lambda: F.eq("metadata.file_id", ["a", "b"]), "must be a string, number or boolean", id="list"),
        pytest.param(lambda: F.and_(), "at least one filter", id="empty-and"),
    ],
)
def test_filters_take_plain_values_only(build, message):
    with pytest.raises(ValueError, match=message):
        build()


def test_chroma_filters_read_metadata_fields_only(tmp_path):
    store = ChromaDataStore(collection_name="kavo-keys", persist_directory=str(tmp_path)).with_fulltext()
    with pytest.raises(ValueError, match="write the key as 'metadata.<name>'"):
        syncify(store.fulltext.delete)(filters=F.eq("content", "x"))
