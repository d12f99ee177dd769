from __future__ import annotations

import asyncio
import base64
import io

import pytest
from kavo_core.concurrency import syncify
from kavo_core.utils.retry import RetryConfig
from kavo_inference.lm_invoker import LMInvocationError, build_lm_invoker
from kavo_inference.prompt_builder import PromptBuilder
from kavo_inference.request_processor import LMRequestProcessor
from kavo_inference.schema import Attachment, LMOutput, ModelId, Vector
from PIL import Image
from pydantic import BaseModel, Field

MODEL = "google/gemini-2.5-flash"
KEY = "lm-key-gemini"


def png_base64() -> str:
    buffer = io.BytesIO()
    Image.new("RGB", (2, 2), "red").save(buffer, format="PNG")
    return base64.b64encode(buffer.getvalue()).decode()


def processor(lm, user_template: str = "{text}", model=MODEL, credentials=KEY, **config) -> LMRequestProcessor:
    invoker = build_lm_invoker(
        model_id=model, credentials=credentials, config={"base_url": f"{lm.url}/v1", **config}
    )
    return LMRequestProcessor(prompt_builder=PromptBuilder(system_template="sys", user_template=user_template), lm_invoker=invoker)


def ask(proc: LMRequestProcessor, **values) -> LMOutput:
    async def run() -> LMOutput:
        return await proc.process(**values)

    return syncify(run)()


def test_schema_package_keeps_vector():
    assert Vector == list[float]


@pytest.mark.parametrize(
    ("fields", "message"),
    [
        ({"max_tries": 2}, "max_tries"),
        ({"max_retries": -1}, "max_retries"),
        ({"base_delay": 5, "max_delay": 1}, "max_delay"),
        ({"timeout": 0}, "timeout"),
        ({"retry_on_exceptions": ("not a type",)}, "retry_on_exceptions"),
    ],
    ids=["unknown field", "negative retries", "delays out of order", "zero timeout", "non-type exception"],
)
def test_retry_config_rejects_bad_fields(fields, message):
    with pytest.raises(ValueError, match=message):
        RetryConfig(**fields)


def test_retry_config_fields_copy_and_backoff():
    config = RetryConfig(max_retries=2, base_delay=0.5, max_delay=1.5, jitter=False, retry_on_exceptions=(OSError,))
    copy = config.model_copy(update={"timeout": 3.0})
    assert (config.timeout, copy.timeout, copy.retry_on_exceptions) == (None, 3.0, (OSError,))
    assert [config.delay_before_retry(n) for n in (1, 2, 3)] == [0.5, 1.0, 1.5]


@pytest.mark.parametrize(
    ("system", "user", "values", "expected"),
    [
        ("", "{text}", {"text": "a {b} {{c}}"}, ("", "a {b} {{c}}")),
        ("keep {{braces}}", "x={x}, y={y}", {"x": 1, "y": "{x}", "unused": 0}, ("keep {braces}", "x=1, y={x}")),
        ("{a}{a}", "}}{{", {"a": "\\1$0"}, ("\\1$0\\1$0", "}{")),
    ],
    ids=["value with braces inserted literally", "doubled braces literal, extra names ignored", "repeated name"],
)
def test_prompt_builder_fills_placeholders_literally(system, user, values, expected):
    assert PromptBuilder(system_template=system, user_template=user).format(**values) == expected


@pytest.mark.parametrize("template", ["{", "}", "a {b", "{ text }", "{1x}", "{}", "{a{b}}"])
def test_prompt_builder_rejects_malformed_templates(template):
    with pytest.raises(ValueError, match="Malformed user_template"):
        PromptBuilder(system_template="", user_template=template)


def test_prompt_builder_names_missing_values():
    with pytest.raises(ValueError, match="article_text, text"):
        PromptBuilder(system_template="{text}", user_template="{article_text}").format()


def test_attachment_sniffs_the_image_type_and_never_fetches_urls():
    png = png_base64()
    attachment = Attachment.from_base64(png)
    assert (attachment.mime_type, attachment.as_url()) == ("image/png", f"data:image/png;base64,{png}")
    assert Attachment.from_base64(f"data:image/png;base64,{png}") == attachment
    assert Attachment.from_url("http://127.0.0.1:9/never-fetched.png").as_url() == "http://127.0.0.1:9/never-fetched.png"


@pytest.mark.parametrize(
    ("content", "message"),
    [("not base64!", "not valid base64"), (base64.b64encode(b"plain text").decode(), "not an image"), ("", "base64 text")],
)
def test_attachment_rejects_bad_base64(content, message):
    with pytest.raises(ValueError, match=message):
        Attachment.from_base64(content)


def test_model_id_record_and_string_form():
    assert str(ModelId.from_string("google/gemini-2.5-flash")) == "google/gemini-2.5-flash"
    with pytest.raises(ValueError, match="provider/model name"):
        ModelId.from_string("gemini")


@pytest.mark.parametrize(
    ("kwargs", "message"),
    [
        ({"model_id": "openai/gpt-4o-mini"}, "No service address for model 'openai/gpt-4o-mini'"),
        ({"model_id": "gemini", "config": {"base_url": "http://x"}}, "provider/model name"),
        ({"model_id": None}, "model_id must be"),
        ({"model_id": MODEL, "config": {"base_url": "http://x", "temperature": 0}}, "Unknown config keys.*temperature"),
        ({"model_id": MODEL, "config": {"base_url": "http://x", "retry_config": {"tries": 1}}}, "tries"),
        ({"model_id": MODEL, "credentials": {"token": "t"}, "config": {"base_url": "http://x"}}, "api_key"),
        (
            {"model_id": MODEL, "config": {"base_url": "http://x", "default_hyperparameters": {"model": "y"}}},
            "must not set model",
        ),
    ],
    ids=["no base url", "no provider", "not a string", "unknown config key", "bad retry fields", "bad credentials", "reserved hyperparameter"],
)
def test_build_lm_invoker_rejects_bad_settings(monkeypatch, kwargs, message):
    monkeypatch.delenv("KAVO_LM_BASE_URL", raising=False)
    with pytest.raises(ValueError, match=message):
        build_lm_invoker(**kwargs)


def test_base_url_falls_back_to_the_environment(lm, monkeypatch):
    monkeypatch.setenv("KAVO_LM_BASE_URL", f"{lm.url}/v1")
    lm.add_rule(text="from env")
    invoker = build_lm_invoker(model_id=ModelId("google", "gemini-2.5-flash"), credentials={"api_key": KEY})
    proc = LMRequestProcessor(prompt_builder=PromptBuilder(user_template="{text}"), lm_invoker=invoker)
    assert ask(proc, text="hi").text == "from env"


def test_deterministic_invoker_answers_locally():
    invoker = build_lm_invoker(model_id="deterministic/summary")
    proc = LMRequestProcessor(prompt_builder=PromptBuilder(user_template="{text}"), lm_invoker=invoker)
    first, second = ask(proc, text="Pasal 1 berbunyi"), ask(proc, text="Pasal 1 berbunyi")
    assert first == second == LMOutput(text="[summary] Pasal 1 berbunyi")


def test_request_carries_prompts_images_hyperparameters_and_key(lm):
    lm.add_rule(model=MODEL, contains="caption me", text="a red square")
    image = png_base64()
    proc = processor(lm, "please {text}", default_hyperparameters={"temperature": 0.2, "max_tokens": 50})
    output = ask(proc, text="caption me", extra_contents=[Attachment.from_base64(image), Attachment.from_url("https://e.x/p.png")])
    assert output == LMOutput(text="a red square", structured_output=None)
    [request] = lm.requests
    assert (request.model, request.system, request.user, request.key) == (MODEL, "sys", "please caption me", KEY)
    assert request.images == [f"data:image/png;base64,{image}", "https://e.x/p.png"]
    assert request.hyperparameters == {"temperature": 0.2, "max_tokens": 50}


class Concept(BaseModel):
    concept_name: str = Field(alias="conceptName")


def test_response_schema_is_sent_by_alias_and_the_json_object_becomes_structured_output(lm):
    lm.add_rule(contains="extract", json={"conceptName": "pajak"})
    lm.add_rule(contains="prose", text="no json here")
    proc = processor(lm, response_schema=Concept)
    assert ask(proc, text="extract").structured_output == {"conceptName": "pajak"}
    assert ask(proc, text="prose") == LMOutput(text="no json here", structured_output=None)
    response_format = lm.requests[0].response_format
    assert response_format["type"] == "json_schema"
    assert response_format["json_schema"]["name"] == "Concept"
    assert list(response_format["json_schema"]["schema"]["properties"]) == ["conceptName"]


@pytest.mark.parametrize("status", [429, 500, 503])
def test_transient_statuses_are_retried_with_a_retry_config(lm, status):
    lm.add_rule(contains="flaky", status=status)
    retry = RetryConfig(max_retries=2, base_delay=0.0, max_delay=0.0, jitter=False)
    proc = processor(lm, retry_config=retry)
    with pytest.raises(LMInvocationError, match=f"status {status}") as caught:
        ask(proc, text="flaky")
    assert caught.value.status_code == status
    assert len(lm.requests) == 3


def test_a_retry_succeeds_once_the_service_recovers(lm):
    lm.add_rule(contains="recover", status=500, times=1)
    lm.add_rule(contains="recover", text="recovered")
    proc = processor(lm, retry_config=RetryConfig(max_retries=3, base_delay=0.01, max_delay=0.01))
    assert ask(proc, text="recover").text == "recovered"
    assert len(lm.requests) == 2


@pytest.mark.parametrize(
    ("rule", "model", "credentials", "status"),
    [
        ({"text": "x"}, MODEL, "wrong-key", 401),
        ({"text": "x"}, MODEL, "lm-key-gpt", 401),
        ({"text": "x"}, "unknown/model", KEY, 401),
        ({"contains": "other"}, MODEL, KEY, 422),
        ({"status": 400}, MODEL, KEY, 400),
    ],
    ids=["wrong key", "another model's key", "unknown model", "no rule matches", "client error"],
)
def test_failures_are_final_without_retrying_and_hide_the_key(lm, rule, model, credentials, status):
    lm.add_rule(**rule)
    proc = processor(lm, model=model, credentials=credentials, retry_config=RetryConfig(base_delay=0, max_delay=0))
    with pytest.raises(LMInvocationError) as caught:
        ask(proc, text="hello")
    assert caught.value.status_code == status
    assert len(lm.requests) == (0 if status == 401 else 1)
    assert credentials not in str(caught.value) and credentials not in repr(proc.lm_invoker)


def test_time_outs_are_retried_then_reported(lm):
    lm.add_rule(contains="slow", text="late", delay=0.3)
    proc = processor(lm, retry_config=RetryConfig(max_retries=1, base_delay=0, max_delay=0, timeout=0.1))
    with pytest.raises(LMInvocationError, match="timed out after 0.1 s"):
        ask(proc, text="slow")
    assert len(lm.requests) == 2


def test_malformed_requests_get_400(lm):
    import httpx

    for body in ({"messages": []}, {"model": MODEL}, {"model": MODEL, "messages": [{"role": "robot", "content": "x"}]}):
        response = httpx.post(f"{lm.url}/v1/chat/completions", json=body, headers={"Authorization": f"Bearer {KEY}"})
        assert response.status_code == 400, body


def test_one_session_per_event_loop_carries_a_burst_and_closes_with_the_loop(lm):
    lm.add_rule(echo="re: ")
    lm.hold_answers_until(40)
    proc = processor(lm)
    seen = []

    async def burst() -> list[str]:
        outputs = await asyncio.gather(*(proc.process(text=f"n{i}") for i in range(40)))
        seen.append(await proc.lm_invoker._loop_session())
        return [output.text for output in outputs]

    assert syncify(burst)() == [f"re: n{i}" for i in range(40)]
    assert lm.most_in_flight == 40
    syncify(burst)()
    first_loop_session, second_loop_session = seen
    assert first_loop_session is not second_loop_session
    assert first_loop_session.closed and second_loop_session.closed
