from __future__ import annotations

import logging
import re

import pytest
from kavo_core.exceptions import BaseError
from kavo_core.logging import LoggerManager
from kavo_core.schema import Chunk
from kavo_core.schema.multimodal import Media, MediaContentType, MediaType
from kavo_core.utils import logger_manager


def test_media_gets_an_id_made_of_its_type_and_a_uuid():
    first, second = (
        Media(media_type=MediaType.IMAGE, media_content="aGk=", media_content_type=MediaContentType.BASE64)
        for _ in range(2)
    )
    assert re.fullmatch(r"image_[0-9a-f-]{36}", first.media_id)
    assert first.media_id != second.media_id
    assert list(first.model_dump()) == ["media_id", "media_type", "media_content", "media_content_type"]
    assert first.model_dump()["media_content_type"] == "base64"


def test_media_rejects_an_unknown_type_naming_the_field():
    with pytest.raises(ValueError, match="media_type"):
        Media(media_type="hologram", media_content="x", media_content_type="url")


def test_chunk_keeps_the_given_values():
    metadata = {"source": "a"}
    chunk = Chunk(content="text", metadata=metadata, id="c-1")
    assert (chunk.content, chunk.metadata, chunk.id) == ("text", metadata, "c-1")
    assert chunk.metadata is metadata


def test_logger_manager_at_both_paths_gives_standard_loggers():
    assert logger_manager.LoggerManager is LoggerManager
    assert LoggerManager().get_logger("kavo.test") is logging.getLogger("kavo.test")


def test_error_base_rules():
    class Group(BaseError, abstract=True):
        pass

    class Concrete(Group):
        code = "C"
        default_message = "default"

    with pytest.raises(TypeError, match="abstract"):
        Group()
    with pytest.raises(TypeError, match="'code'"):
        type("NoCode", (Group,), {"default_message": "m"})

    error = Concrete(debug_info={"class_name": "Concrete"})
    assert (error.message, str(error), error.debug_info) == ("default", "default", {"class_name": "Concrete"})
    assert Concrete("given").message == "given"
