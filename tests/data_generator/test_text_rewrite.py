from __future__ import annotations

import logging
from typing import Any

import pytest
from conftest import png_base64
from generator_helpers import element

import kavo_ferrant.data_generator.text_rewrite_data_generator.llm_text_rewrite_data_generator as rewrite_module
from kavo_ferrant.data_generator.text_rewrite_data_generator import LLMTextRewriteDataGenerator
from kavo_ferrant.data_generator.text_rewrite_data_generator.llm_text_rewrite_data_generator import (
    DEFAULT_SYSTEM_PROMPT,
    DEFAULT_USER_PROMPT,
)

LOGGER = "LLMTextRewriteDataGenerator"


def media_item(media_type: str, content: str, content_type: str) -> dict[str, Any]:
    return {"media_id": f"m-{content[:6]}", "media_type": media_type, "media_content": content, "media_content_type": content_type}


def test_default_prompts():
    lines = DEFAULT_SYSTEM_PROMPT.split("\n")
    assert (len(DEFAULT_SYSTEM_PROMPT), lines[1], lines[-2], DEFAULT_SYSTEM_PROMPT.isascii()) == (
        1736, "<ROLE>", "</OUTPUT_RULES>", True
    )
    assert "   - Use ONLY Markdown pipe tables (`|`)." in lines and "  - Reading order" in lines
    assert DEFAULT_USER_PROMPT == "<ELEMENT_TEXT>\n{text}\n</ELEMENT_TEXT>" and len(DEFAULT_USER_PROMPT) == 37


def test_selected_structures_are_rewritten_with_the_prompt_and_images_in_media_order(lm_env, model_keys, frozen):
    lm_env.add_rule(contains="noisy", text="clean paragraph")
    lm_env.add_rule(contains="second", text="clean second")
    red, blue = png_base64("red"), png_base64("blue")
    media = [
        media_item("image", red, "base64"),
        media_item("audio", "aGVsbG8=", "base64"),
        media_item("image", "https://example.invalid/figure.png", "url"),
        media_item("image", blue, "base64"),
    ]
    elements = [element("noisy ~~ text", media=media, chunk_id="c-1"), element("a | table", "table"), element("second")]
    before = frozen(elements)
    result = LLMTextRewriteDataGenerator(model_api_keys=model_keys).generate(elements, structures_to_rewrite=["paragraph"])
    assert [e["text"] for e in result] == ["clean paragraph", "a | table", "clean second"]
    assert result[1] == elements[1] and result[1] is not elements[1]
    assert elements == before
    first, second = sorted(lm_env.requests, key=lambda r: r.user)
    assert first.user == "<ELEMENT_TEXT>\nnoisy ~~ text\n</ELEMENT_TEXT>" and first.system == DEFAULT_SYSTEM_PROMPT
    assert first.images == [f"data:image/png;base64,{red}", "https://example.invalid/figure.png", f"data:image/png;base64,{blue}"]
    assert (second.images, first.key) == ([], model_keys["google/gemini-2.5-flash"])


@pytest.mark.parametrize(
    ("answer", "kept"),
    [({"text": ""}, True), ({"text": "  \n "}, True), ({"status": 500}, True), ({"text": " padded \n"}, False)],
    ids=["empty", "blank", "failed request", "padded answer kept as is"],
)
def test_failed_or_empty_answers_keep_the_text(lm_env, model_keys, caplog, answer, kept):
    lm_env.add_rule(contains="target", **answer)
    lm_env.add_rule(text="rewritten")
    caplog.set_level(logging.WARNING, logger=LOGGER)
    elements = [element("target text", chunk_id="c-7"), element("other")]
    result = LLMTextRewriteDataGenerator(model_api_keys=model_keys).generate(elements)
    assert result[0]["text"] == ("target text" if kept else " padded \n")
    assert result[1]["text"] == "rewritten"
    if "status" in answer:
        assert caplog.messages[0].startswith("LLM request failed for element with chunk id 'c-7'. Preserving original text.")
    elif kept:
        assert caplog.messages == ["LLM returned empty text for element with structure 'paragraph'. Preserving original text."]


def test_a_failed_request_without_chunk_id_is_reported_as_unknown(lm_env, caplog):
    caplog.set_level(logging.WARNING, logger=LOGGER)
    [result] = LLMTextRewriteDataGenerator(model_api_keys={"local/vision": "wrong"}).generate(
        [element("x")], model_id="local/vision"
    )
    assert result["text"] == "x"
    assert caplog.messages[0].startswith("LLM request failed for element with chunk id 'unknown'.")
    assert "wrong" not in caplog.messages[0]


@pytest.mark.parametrize(
    ("elements", "kwargs", "message"),
    [
        ([{"bad": 1}], {"text_rewrite_enabled": False}, "LLM text rewrite data generator is disabled."),
        ([{"bad": 1}], {"text_rewrite_enabled": None}, "LLM text rewrite data generator is disabled."),
        ([], {"max_concurrent_requests": 0}, "No elements match structures_to_rewrite. Skipping LLM text rewrite."),
        ([element("x")], {"structures_to_rewrite": []}, "No elements match structures_to_rewrite. Skipping LLM text rewrite."),
    ],
    ids=["disabled", "disabled by None", "empty list", "no structure matches"],
)
def test_nothing_to_do_returns_the_same_list(elements, kwargs, message, caplog):
    caplog.set_level(logging.INFO, logger=LOGGER)
    generator = LLMTextRewriteDataGenerator()
    assert generator.generate(elements, **kwargs) is elements
    assert caplog.messages == [message] and generator._lm_request_processors == {}


@pytest.mark.parametrize(
    ("media", "error", "message"),
    [
        ([media_item("image", "x", "path")], ValueError, "Building attachment from unsupported media content type: path"),
        ([{"media_type": "image", "media_content": "x"}], KeyError, "media_content_type"),
        ([media_item("image", "bm90IGFuIGltYWdl", "base64")], ValueError, "not an image"),
    ],
    ids=["unsupported content type", "missing key", "not an image"],
)
def test_bad_image_media_fail_the_call_unless_images_are_off(lm_env, model_keys, media, error, message):
    lm_env.add_rule(text="ok")
    elements = [element("x", media=media)]
    generator = LLMTextRewriteDataGenerator(model_api_keys=model_keys)
    with pytest.raises(error, match=message):
        generator.generate(elements)
    assert generator.generate(elements, include_media_images_as_context=False)[0]["text"] == "ok"
    assert lm_env.requests[-1].images == []


def test_concurrency_bound_is_checked(lm_env):
    with pytest.raises(ValueError, match=r"max_concurrent_requests must be >= 1, got 0\. This parameter controls"):
        LLMTextRewriteDataGenerator(max_concurrent_requests=0)
    with pytest.raises(ValueError, match="got -1"):
        LLMTextRewriteDataGenerator().generate([element("x")], max_concurrent_requests=-1)


def test_processors_are_cached_per_configuration(lm_env, model_keys, monkeypatch, caplog):
    built: list[dict[str, Any]] = []
    real = rewrite_module.build_lm_invoker
    monkeypatch.setattr(rewrite_module, "build_lm_invoker", lambda **kw: built.append(kw) or real(**kw))
    lm_env.add_rule(text="ok")
    caplog.set_level(logging.DEBUG, logger=LOGGER)
    generator = LLMTextRewriteDataGenerator(model_api_keys=model_keys, default_retry_config={"max_retries": 0})
    elements = [element("x")]
    generator.generate(elements, retry_config={"max_retries": 0, "jitter": False})
    generator.generate(elements, retry_config={"jitter": False, "max_retries": 0})
    generator.generate(elements, api_key="")
    generator.generate(elements, user_prompt="other {text}")
    with pytest.raises(ValueError, match="model_id must be"):
        generator.generate(elements, model_id=None, retry_config={}, default_hyperparameters={})
    assert len(generator._lm_request_processors) == 3
    assert built[0]["config"]["retry_config"].jitter is False and list(built[0]["config"]) == ["retry_config"]
    assert built[1]["credentials"] == "" and built[3] == {"model_id": None}
    assert sum("Skipping initialization of LMRequestProcessor" in m for m in caplog.messages) == 1
    assert not any(key in m for key in model_keys.values() for m in caplog.messages)


def test_a_failed_build_caches_nothing(lm_env):
    generator = LLMTextRewriteDataGenerator()
    for _ in range(2):
        with pytest.raises(ValueError, match="Unknown config keys|max_tries"):
            generator.generate([element("x")], retry_config={"max_tries": 1})
    assert generator._lm_request_processors == {}
