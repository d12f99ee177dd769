"""Enrichers that carry information from a chunk's source elements over to the chunk."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.chunker.utils import set_metadata_values
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import AUDIO, PDF, VIDEO


def enrich_chunk(chunk: Element, elements: list[Element]) -> Element:
    """Merge the sources' media into the chunk, then enrich it by the document's source type."""
    media: list[Any] = []
    for element in elements:
        for item in element.metadata.__pydantic_extra__.get("media") or ():
            if item not in media:
                media.append(item)
    if media:
        set_metadata_values(chunk.metadata, {"media": media})
    source_type = chunk.metadata.source_type
    if source_type == PDF:
        return enrich_pdf_chunk(chunk, elements)
    if source_type in (AUDIO, VIDEO):
        return enrich_audio_chunk(chunk, elements)
    return chunk


def enrich_pdf_chunk(chunk: Element, elements: list[Element]) -> Element:
    """Record where on which page each source element stands."""
    position = []
    for element in elements:
        extra = element.metadata.__pydantic_extra__
        if "coordinates" in extra and "page_number" in extra:
            position.append({"coordinates": extra["coordinates"], "page_number": extra["page_number"]})
    if position:
        set_metadata_values(chunk.metadata, {"position": position})
    return chunk


def enrich_audio_chunk(chunk: Element, elements: list[Element]) -> Element:
    """Tighten the transcript's line breaks and record its timed segments."""
    chunk.text = chunk.text.replace("\n\n", "\n")
    chunk.metadata.transcripts = [
        {
            "text": element.text,
            "start_time": element.metadata.start_time,
            "end_time": element.metadata.end_time,
            "lang_id": getattr(element.metadata, "lang_id", None),
        }
        for element in elements
    ]
    return chunk
