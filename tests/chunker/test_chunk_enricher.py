from __future__ import annotations

from typing import List, Sequence

import pytest

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.chunker.structured_element.chunk_enricher import enrich_audio_chunk, enrich_chunk
from kavo_ferrant.model.element import Element

PHOTO = {"media_id": "m1", "media_type": "image", "media_content": "aGVsbG8=", "media_content_type": "base64"}
CHART = {**PHOTO, "media_id": "m2"}


def record(text="t", source_type="txt", **metadata):
    return Element(
        text=text, metadata={"source": "s", "source_type": source_type, "loaded_datetime": "d", **metadata}
    )


def extra_keys(element):
    dumped = element.metadata.model_dump()
    return {key: dumped[key] for key in list(dumped)[3:]}


def test_media_of_the_sources_are_merged_once_in_order():
    chunk = enrich_chunk(record(), [record(media=[PHOTO]), record(media=[dict(PHOTO), CHART]), record()])
    assert extra_keys(chunk) == {"media": [PHOTO, CHART]}


def test_sources_without_media_leave_no_media_key():
    assert extra_keys(enrich_chunk(record(media=[CHART]), [record(), record(media=[])])) == {"media": [CHART]}
    assert extra_keys(enrich_chunk(record(), [record()])) == {}


def test_pdf_chunk_records_the_position_of_each_placed_source():
    sources = [
        record(source_type="pdf", coordinates=[1, 2, 3, 4], page_number=1),
        record(source_type="pdf", page_number=2),
        record(source_type="pdf", coordinates=[1, 2, 3, 4], page_number=1),
    ]
    chunk = enrich_chunk(record(source_type="pdf"), sources)
    placed = {"coordinates": [1, 2, 3, 4], "page_number": 1}
    assert extra_keys(chunk) == {"position": [placed, placed]}
    assert extra_keys(enrich_chunk(record(source_type="pdf"), [record()])) == {}


@pytest.mark.parametrize("source_type", ["audio", "video"])
def test_audio_and_video_chunks_get_their_transcripts(source_type):
    sources = [
        record("hello", start_time=0.0, end_time=1.5, lang_id="en"),
        record("halo", start_time=1.5, end_time=2.0),
    ]
    chunk = enrich_chunk(record("hello\n\n\n\nhalo\n\n\n", source_type=source_type), sources)
    assert chunk.text == "hello\n\nhalo\n\n"
    assert extra_keys(chunk) == {
        "transcripts": [
            {"text": "hello", "start_time": 0.0, "end_time": 1.5, "lang_id": "en"},
            {"text": "halo", "start_time": 1.5, "end_time": 2.0, "lang_id": None},
        ]
    }


def test_audio_source_without_times_fails():
    with pytest.raises(AttributeError):
        enrich_audio_chunk(record(source_type="audio"), [record(start_time=1.0)])


def test_the_first_kept_element_decides_the_document_type():
    elements = [
        {"text": "a", "metadata": {"source": "s", "source_type": "pdf", "loaded_datetime": "d"}},
        {"text": "b", "metadata": {"source": "s", "source_type": "txt", "loaded_datetime": "d",
                                   "coordinates": [0, 0, 1, 1], "page_number": 5}},
    ]
    [chunk] = StructuredElementChunker().chunk(elements)
    assert chunk["metadata"]["position"] == [{"coordinates": [0, 0, 1, 1], "page_number": 5}]


def enricher_three(chunk: Element, elements: list[Element], extra: int = 0) -> Element:
    return chunk


def enricher_untyped(chunk, elements):
    return chunk


def enricher_list_first(chunk: list[Element], elements: list[Element]) -> Element:
    return chunk


def enricher_sequence(chunk: Element, elements: Sequence[Element]) -> Element:
    return chunk


def enricher_no_return(chunk: Element, elements: list[Element]):
    return chunk


def enricher_typing_list(chunk: Element, elements: List[Element]) -> Element:  # noqa: UP006
    return chunk


@pytest.mark.parametrize(
    ("enricher", "message"),
    [
        pytest.param(None, "enrich_chunk must be a callable function.", id="none"),
        pytest.param(enricher_three, "enrich_chunk must have 2 parameters (chunk, elements).", id="three-params"),
        pytest.param(enricher_untyped, "The first parameter of enrich_chunk must be Element.", id="untyped"),
        pytest.param(enricher_list_first, "The first parameter of enrich_chunk must be Element.", id="list-first"),
        pytest.param(enricher_sequence, "The second parameter of enrich_chunk must be list[Element].", id="sequence"),
        pytest.param(enricher_no_return, "The return type of enrich_chunk must be Element.", id="no-return"),
    ],
)
def test_unfit_enrichers_are_rejected_before_chunking(enricher, message):
    with pytest.raises(ValueError) as raised:
        StructuredElementChunker().chunk(Element.to_list_dict([record()]), enrich_chunk=enricher)
    assert str(raised.value) == message


def test_both_list_spellings_and_bound_methods_pass():
    class Stamper:
        def enrich(self, chunk: Element, elements: list[Element]) -> Element:
            chunk.metadata.stamped = len(elements)
            return chunk

    chunker = StructuredElementChunker()
    chunker._validate_chunk_enricher(enricher_typing_list)
    [chunk] = chunker.chunk(Element.to_list_dict([record()]), enrich_chunk=Stamper().enrich)
    assert chunk["metadata"]["stamped"] == 1


def test_a_new_record_from_the_enricher_takes_the_chunk_place():
    def replace(chunk: Element, elements: list[Element]) -> Element:
        return Element(text="# Replaced\nbody", metadata=chunk.metadata.model_copy(update={"new": True}))

    [chunk] = StructuredElementChunker().chunk(Element.to_list_dict([record()]), enrich_chunk=replace)
    assert chunk["text"] == "Replaced\nbody"
    assert chunk["metadata"]["new"] is True and chunk["metadata"]["title"] == "Replaced"
