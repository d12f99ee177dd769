from __future__ import annotations

import importlib
import logging
import sys

import pytest
from conftest import png_base64
from generator_helpers import MODEL_KEYS, chain, element
from kavo_privacy.pii_detector.text_anonymizer import NERServiceTextAnalyzer

from kavo_ferrant.data_generator.image_data_generator import MultiModelImageCaptionDataGenerator
from kavo_ferrant.data_generator.llm_derived_element_data_generator import LLMDerivedElementDataGenerator
from kavo_ferrant.data_generator.pii_data_generator import PIITextAnonymizationDataGenerator
from kavo_ferrant.data_generator.text_rewrite_data_generator import LLMTextRewriteDataGenerator

MODEL = "google/gemini-2.5-flash"


@pytest.mark.parametrize(
    ("package", "names"),
    [
        ("image_data_generator", ["ImageCaptionDataGenerator", "MultiModelImageCaptionDataGenerator"]),
        ("pii_data_generator", ["PIITextAnonymizationDataGenerator"]),
        ("text_rewrite_data_generator", ["LLMTextRewriteDataGenerator"]),
    ],
)
def test_sub_packages_export_their_generators(package, names):
    namespace: dict = {}
    exec(f"from kavo_ferrant.data_generator.{package} import *", namespace)
    assert sorted(name for name in namespace if not name.startswith("__")) == names


def test_the_pii_package_needs_the_privacy_package(monkeypatch):
    for name in [n for n in sys.modules if n.startswith(("kavo_privacy", "kavo_ferrant.data_generator.pii_data_generator"))]:
        monkeypatch.delitem(sys.modules, name)
    monkeypatch.setitem(sys.modules, "kavo_privacy", None)
    with pytest.raises(ImportError):
        importlib.import_module("kavo_ferrant.data_generator.pii_data_generator")


def caption_images(lm, bound):
    images = [
        element(f"[i{n}]", "image", media=[{"media_id": f"i{n}", "media_type": "image", "media_content": png_base64("red"), "media_content_type": "base64"}])
        for n in range(3 * bound)
    ]
    return MultiModelImageCaptionDataGenerator(MODEL_KEYS).generate(images, element_processing_limit=bound)


def derive(lm, bound):
    generator = LLMDerivedElementDataGenerator(
        enabled=True, derivation_kind="k", system_prompt="s", user_prompt="{text}", credentials=MODEL_KEYS[MODEL],
        max_concurrent_requests=bound,
    )
    return generator.generate(chain([f"t{n}" for n in range(3 * bound)]))


def rewrite(lm, bound):
    return LLMTextRewriteDataGenerator(MODEL_KEYS, max_concurrent_requests=bound).generate(
        [element(f"t{n}") for n in range(3 * bound)]
    )


@pytest.mark.parametrize("run", [caption_images, derive, rewrite], ids=["captions", "derived", "rewrite"])
@pytest.mark.parametrize("bound", [1, 4, 25])
def test_the_most_requests_in_flight_equal_the_bound(lm_env, run, bound):
    lm_env.add_rule(text="answer")
    # The first answers wait until the bound is reached; the latency shows any request beyond it.
    lm_env.hold_answers_until(bound)
    lm_env.set_latency(0.2)
    result = run(lm_env, bound)
    assert lm_env.most_in_flight == bound
    assert len(lm_env.requests) == 3 * bound and result


def test_no_credential_in_debug_logs_or_error_texts(lm_env, ner, caplog):
    lm_env.add_rule(contains="fails", status=503)
    lm_env.add_rule(text="answer")
    caplog.set_level(logging.DEBUG)
    errors: list[str] = []
    png = png_base64("red")
    image = element("[i]", "image", media=[{"media_id": "i", "media_type": "image", "media_content": png, "media_content_type": "base64"}])
    MultiModelImageCaptionDataGenerator(MODEL_KEYS).generate([image], retry_config={"max_retries": 1, "base_delay": 0})
    try:
        MultiModelImageCaptionDataGenerator({MODEL: "wrong-secret-key"}).generate([image])
    except Exception as error:
        errors.append(str(error))
    LLMDerivedElementDataGenerator(
        enabled=True, derivation_kind="k", system_prompt="s", user_prompt="{text}", credentials=MODEL_KEYS[MODEL]
    ).generate(chain(["fails", "works"]))
    LLMTextRewriteDataGenerator(MODEL_KEYS).generate([element("fails"), element("works")], api_key="wrong-secret-key")
    generator = PIITextAnonymizationDataGenerator(NERServiceTextAnalyzer)
    generator.generate([element("Sari di Bandung")], ner_api_url=ner.url, ner_api_key=ner.api_key)
    try:
        generator.generate([element("Sari")], ner_api_url=ner.url, ner_api_key="wrong-secret-key")
    except Exception as error:
        errors.append(str(error))
    texts = [record.getMessage() for record in caplog.records] + errors
    assert len(errors) == 2 and any(record.levelno == logging.DEBUG for record in caplog.records)
    secrets = [*MODEL_KEYS.values(), ner.api_key, "wrong-secret-key"]
    assert [(secret, text) for secret in secrets for text in texts if secret in text] == []


MALFORMED = [
    ([{"text": "no metadata"}], KeyError),
    ([{"metadata": {"source": "s", "source_type": "pdf", "loaded_datetime": "t"}}], KeyError),
    ([{"text": "x", "metadata": {"source": "s", "loaded_datetime": "t"}}], ValueError),
    ([{"text": "x", "metadata": {"source": 1, "source_type": "pdf", "loaded_datetime": "t"}}], ValueError),
]


def run_each_generator(lm_env, ner, elements):
    generators = [
        lambda: MultiModelImageCaptionDataGenerator(MODEL_KEYS).generate(
            [element("[i]", "image", media=[{"media_id": "i", "media_content": png_base64("red")}]), *elements]
        ),
        lambda: LLMDerivedElementDataGenerator(
            enabled=True, derivation_kind="k", system_prompt="s", user_prompt="{text}", credentials=MODEL_KEYS[MODEL]
        ).generate(elements),
        lambda: LLMTextRewriteDataGenerator(MODEL_KEYS).generate(elements),
        lambda: PIITextAnonymizationDataGenerator(NERServiceTextAnalyzer).generate(
            elements, ner_api_url=ner.url, ner_api_key=ner.api_key
        ),
    ]
    return generators


@pytest.mark.parametrize(("elements", "error"), MALFORMED, ids=["no metadata", "no text", "no source_type", "source not text"])
@pytest.mark.parametrize("which", range(4), ids=["captions", "derived", "rewrite", "pii"])
def test_malformed_elements_fail_before_any_model_or_ner_call(lm_env, ner, frozen, elements, error, which):
    lm_env.add_rule(text="answer")
    before, requests_before = frozen(elements), ner.request_count
    with pytest.raises(error):
        run_each_generator(lm_env, ner, elements)[which]()
    assert elements == before
    assert (lm_env.requests, ner.request_count) == ([], requests_before)
