from __future__ import annotations

import asyncio
import io
import logging
from pathlib import Path
from typing import Any

import pymupdf
import pytest
from conftest import png_base64
from generator_helpers import element
from kavo_inference.lm_invoker import LMInvocationError
from kavo_multimodal.modality_converter.image_to_text.image_to_caption import BaseImageToCaption, CaptionConstants
from kavo_multimodal.modality_converter.image_to_text.image_to_text_constants import ImageToTextConstants
from kavo_multimodal.schema import ConversionMetadata, ConversionOutput
from PIL import Image

from kavo_ferrant.data_generator.image_data_generator import (
    ImageCaptionDataGenerator,
    MultiModelImageCaptionDataGenerator,
)
from kavo_ferrant.loader.pdf.pdf_page_loader import PDFPageLoader
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.loader.pipeline_loader import PipelineLoader

NOT_GIVEN = ImageToTextConstants.NOT_GIVEN
DESCRIPTION = CaptionConstants.IMAGE_DESCRIPTION
ATTACHMENTS = CaptionConstants.ATTACHMENTS_CONTEXT


class RecordingConverter(BaseImageToCaption):
    """Answers from a table keyed by source; records each call and the most calls at once."""

    def __init__(self, answers: dict[str, str] | None = None, metadata: dict[str, Any] | None = None, delay: float = 0.0):
        self.answers = answers or {}
        self.metadata = metadata or {}
        self.delay = delay
        self.calls: list[dict[str, Any]] = []
        self.running = self.most_running = 0

    async def convert(self, source, *, media_id=None, **context):
        self.calls.append({"source": source, "media_id": media_id, **context})
        self.running += 1
        self.most_running = max(self.most_running, self.running)
        await asyncio.sleep(self.delay)
        self.running -= 1
        return ConversionOutput(result=self.answers.get(source, "a caption"), metadata=ConversionMetadata(**self.metadata))


def image(source: str, media_id: str | None = "img-1", **metadata: Any) -> dict[str, Any]:
    item = {"media_type": "image", "media_content": source, "media_content_type": "base64"}
    if media_id is not None:
        item["media_id"] = media_id
    return element(f"[{media_id}]", "image", media=[item], **metadata)


def page(number: Any, text: str, rendering: str = "render") -> dict[str, Any]:
    media = [{"media_id": f"page-{number}", "media_type": "image", "media_content": rendering, "media_content_type": "base64"}]
    return element(text, "page", page_number=number, media=media)


def caption(elements, converter=None, **kwargs):
    converter = converter or RecordingConverter()
    return ImageCaptionDataGenerator(converter).generate(elements, **kwargs), converter


def test_captioned_image_replaces_the_image_in_place(frozen):
    elements = [page(1, "[page-1]\n\nPage one text\n\nmore"), element("intro", page_number=1), image("src-1", page_number=1)]
    before = frozen(elements)
    result, converter = caption(elements, RecordingConverter({"src-1": "first line\nsecond\nthird"}))
    assert [e["structure"] for e in result] == ["page", "paragraph", "image"]
    assert result[:2] == before[:2]
    captioned = result[2]
    assert captioned["text"] == "first line\nsecond\nthird\n\n[img-1](Caption: first line)"
    assert captioned["metadata"]["media"][0]["captions"] == ["first line", "second", "third"]
    assert elements == before, "the caller's media items must stay without captions"
    assert converter.calls == [
        {
            "source": "src-1",
            "media_id": "img-1",
            CaptionConstants.IMAGE_ONE_LINER: NOT_GIVEN,
            DESCRIPTION: NOT_GIVEN,
            CaptionConstants.DOMAIN_KNOWLEDGE: NOT_GIVEN,
            CaptionConstants.NUMBER_OF_CAPTIONS: CaptionConstants.DEFAULT_NUMBER_OF_CAPTIONS,
            ATTACHMENTS: ["render"],
        }
    ]


@pytest.mark.parametrize(
    ("elements", "use_text", "description", "attachments"),
    [
        ([page(1, "ref\n\nPage text\n\nsecond block"), image("s", page_number=1)], True, "Page text\n\nsecond block", ["render"]),
        ([page(1, "ref\n\nPage text"), image("s", page_number=1)], False, NOT_GIVEN, ["render"]),
        ([page(1, "ref\n\nPage text"), image("s", page_number=1, image_description="own")], True, "own", ["render"]),
        ([page(1, "ref\n\nPage text"), image("s")], True, NOT_GIVEN, []),
        ([page(2, "ref\n\nPage text"), image("s", page_number=1)], True, NOT_GIVEN, []),
        ([page(1, "ref\n\nold", "r1"), page(1, "ref\n\nnew", "r2"), image("s", page_number=1)], True, "new", ["r2"]),
        ([page(None, "ref\n\nPage text"), image("s", page_number=None)], True, NOT_GIVEN, []),
        ([page(1, "ref\n\ntext", rendering=""), image("s", page_number=1)], True, "text", []),
        ([page("1", "ref\n\ntext"), image("s", page_number=1)], True, NOT_GIVEN, []),
        ([page(1, "[page-1]"), image("s", page_number=1)], True, "", ["render"]),
    ],
    ids=["page text after first blank line", "flag off keeps rendering", "own description kept", "no page number",
         "no page element", "later page wins", "page without number ignored", "empty rendering", "page number by equality",
         "page without blank line"],
)
def test_caption_context_from_the_page(elements, use_text, description, attachments):
    _, converter = caption(elements, use_image_text_as_context=use_text)
    [call] = converter.calls
    assert (call[DESCRIPTION], call[ATTACHMENTS]) == (description, attachments)


def test_hints_from_metadata_and_converter_metadata_win():
    hinted = image("s", image_one_liner="chart", domain_knowledge="tax", number_of_captions=1, shared="mine")
    [result], converter = caption([hinted], RecordingConverter(metadata={"shared": "converter", "model": "m"}))
    assert [converter.calls[0][key] for key in (CaptionConstants.IMAGE_ONE_LINER, CaptionConstants.DOMAIN_KNOWLEDGE, CaptionConstants.NUMBER_OF_CAPTIONS)] == ["chart", "tax", 1]
    assert (result["metadata"]["shared"], result["metadata"]["model"]) == ("converter", "m")


def test_empty_answer_leaves_the_image_unchanged_and_format_func_shapes_the_text():
    elements = [image("silent", media_id="a"), image("spoken", media_id="b")]
    converter = RecordingConverter({"silent": "", "spoken": "\nsecond"})
    result, _ = caption(elements, converter)
    assert result[0] == elements[0]
    assert result[1]["text"] == "\nsecond\n\n[b](Caption: )"
    formatted, _ = caption(elements[1:], converter, image_format_func=lambda text, el: f"{el.text}: {text.upper()}")
    assert formatted[0]["text"] == "[b]: \nSECOND"
    assert formatted[0]["metadata"]["media"][0]["captions"] == ["", "second"]


@pytest.mark.parametrize(("limit", "expected"), [(None, 100), (0, 100), (-2, 100), (1, 1), (3, 3)])
def test_processing_limit_bounds_the_conversions_at_once(limit, expected):
    elements = [image(f"s{i}", media_id=f"m{i}") for i in range(120)]
    converter = RecordingConverter({f"s{i}": f"cap {i}" for i in range(120)}, delay=0.002)
    result, _ = caption(elements, converter, element_processing_limit=limit)
    assert converter.most_running == expected
    assert [e["text"].split("\n")[0] for e in result] == [f"cap {i}" for i in range(120)]


@pytest.mark.parametrize(
    ("elements", "kwargs", "error"),
    [
        ([element("x", "image", media=[])], {}, ValueError),
        ([image("")], {}, ValueError),
        ([element("x", "image")], {}, AttributeError),
        ([element("x", "image", media=[{"media_id": "i"}])], {}, KeyError),
        ([image("s", media_id=None)], {}, KeyError),
        ([element("x", "page", page_number=1, media=[])], {}, IndexError),
        ([{"text": "x", "structure": "image"}], {}, KeyError),
    ],
    ids=["empty media", "empty source", "no media", "no media_content", "no media_id with default format",
         "page without media", "no metadata"],
)
def test_failures_fail_the_whole_call(elements, kwargs, error, frozen):
    before = frozen(elements)
    with pytest.raises(error):
        caption(elements, **kwargs)
    assert elements == before


def test_no_media_id_passes_with_a_format_func():
    [result], converter = caption([image("s", media_id=None)], image_format_func=lambda text, el: text)
    assert (result["text"], converter.calls[0]["media_id"]) == ("a caption", None)


def test_a_list_without_images_comes_back_normalised():
    elements = [element("a", structure=None), page(1, "p\n\nq")]
    result, converter = caption(elements)
    assert (result[0]["structure"], result[1], converter.calls) == ("uncategorized", elements[1], [])


# Multi-model generator on a real PDF, against the chat-completions stand-in.

PAGE_TEXT = "Grafik penerimaan pajak 2024"


@pytest.fixture
def picture_pdf(tmp_path: Path) -> str:
    document = pymupdf.open()
    pdf_page = document.new_page(width=300, height=200)
    pdf_page.insert_text((20, 30), PAGE_TEXT, fontsize=12)
    buffer = io.BytesIO()
    Image.new("RGB", (60, 40), (0, 128, 255)).save(buffer, "PNG")
    pdf_page.insert_image(pymupdf.Rect(20, 60, 140, 140), stream=buffer.getvalue())
    path = tmp_path / "picture.pdf"
    document.save(path)
    return str(path)


def load_with_pages(path: str) -> list[dict[str, Any]]:
    pipeline = PipelineLoader()
    pipeline.add_loader(PyMuPDFLoader())
    pipeline.add_loader(PDFPageLoader(dpi=36))
    return pipeline.load(path)


@pytest.mark.parametrize(
    ("model_id", "use_text"),
    [("google/gemini-2.5-flash", True), ("openai/gpt-4o-mini", False)],
)
def test_pdf_picture_captioned_with_picture_page_rendering_and_key(lm_env, model_keys, picture_pdf, model_id, use_text, frozen):
    lm_env.add_rule(model=model_id, text="Blue chart of tax revenue\nA blue rectangle")
    elements = load_with_pages(picture_pdf)
    before = frozen(elements)
    [page_element] = [e for e in elements if e["structure"] == "page"]
    [picture] = [e for e in elements if e["structure"] == "image"]
    generator = MultiModelImageCaptionDataGenerator(model_api_keys=model_keys)
    result = generator.generate(elements, model_id=model_id, use_image_text_as_context=use_text)
    assert elements == before
    [request] = lm_env.requests
    picture_media = picture["metadata"]["media"][0]
    assert request.images == [
        f"data:image/png;base64,{picture_media['media_content']}",
        f"data:image/png;base64,{page_element['metadata']['media'][0]['media_content']}",
    ]
    assert (request.model, request.key) == (model_id, model_keys[model_id])
    assert (PAGE_TEXT in request.user) is use_text
    [captioned] = [e for e in result if e["structure"] == "image"]
    assert captioned["text"] == (
        f"Blue chart of tax revenue\nA blue rectangle\n\n[{picture_media['media_id']}](Caption: Blue chart of tax revenue)"
    )


def test_cache_keys_and_invoker_arguments(lm_env, model_keys, png, caplog, monkeypatch):
    import kavo_ferrant.data_generator.image_data_generator.multi_model_image_caption_data_generator as module

    built: list[dict[str, Any]] = []
    real_builder = module.build_lm_invoker
    monkeypatch.setattr(module, "build_lm_invoker", lambda **kwargs: built.append(kwargs) or real_builder(**kwargs))
    lm_env.add_rule(text="cap")
    generator = MultiModelImageCaptionDataGenerator(model_api_keys=model_keys)
    elements = [image(png)]
    caplog.set_level(logging.DEBUG, logger="MultiModelImageCaptionDataGenerator")
    generator.generate(elements, retry_config={"max_retries": 1, "base_delay": 0.0})
    generator.generate(elements, retry_config={"base_delay": 0.0, "max_retries": 1})
    with pytest.raises(LMInvocationError, match="status 401"):
        generator.generate(elements, api_key="")
    generator.generate(elements, default_hyperparameters={"temperature": 0})
    with pytest.raises(LMInvocationError, match="status 401"):
        generator.generate(elements, model_id="unknown/model")
    assert len(generator._image_caption_data_generators) == 4
    assert [sorted(kwargs) for kwargs in built] == [
        ["config", "credentials", "model_id"], ["credentials", "model_id"], ["config", "credentials", "model_id"], ["model_id"]
    ]
    assert list(built[0]["config"]) == ["retry_config"] and built[0]["config"]["retry_config"].max_retries == 1
    assert built[1]["credentials"] == ""
    assert built[2]["config"] == {"default_hyperparameters": {"temperature": 0}}
    assert any("Skipping initialization of image caption data generator" in m for m in caplog.messages)
    assert not any(key in message for key in model_keys.values() for message in caplog.messages)


def test_multi_model_returns_lists_without_images_untouched():
    generator = MultiModelImageCaptionDataGenerator()
    no_structure = [{"text": "no structure", "metadata": {}}]
    assert generator.generate(no_structure) is no_structure
    assert generator.generate([]) == [] and generator._image_caption_data_generators == {}


def test_a_dict_without_structure_before_an_image_is_uncategorized(lm_env, model_keys, png):
    lm_env.add_rule(text="cap")
    elements = [{"text": "plain", "metadata": image(png)["metadata"] | {"media": []}}, image(png)]
    result = MultiModelImageCaptionDataGenerator(model_api_keys=model_keys).generate(elements)
    assert [e["structure"] for e in result] == ["uncategorized", "image"]


def test_bad_retry_config_fails_on_first_use_and_caches_nothing(png):
    generator = MultiModelImageCaptionDataGenerator()
    with pytest.raises(ValueError, match="max_tries"):
        generator.generate([image(png)], retry_config={"max_tries": 2})
    assert generator._image_caption_data_generators == {}
