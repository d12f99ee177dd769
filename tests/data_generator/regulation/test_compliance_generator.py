"""The compliance generator against the chat-completions stand-in with scripted answers."""

from __future__ import annotations

import copy
import json
import logging
import time

import pytest

from kavo_ferrant.data_generator.regulation.compliance import (
    ConceptExtractionOutput,
    IDRegulationComplianceDataGenerator,
    ObligationExtractionOutput,
)
from kavo_ferrant.data_generator.regulation.compliance.prompts import DEFAULT_CONCEPT_SYSTEM_PROMPT

from .regulation_chunks import reg_chunk

MODEL = "google/gemini-2.5-flash"
KEY = "lm-key-gemini"
LONG = " dan seterusnya sampai teks pasal ini cukup panjang untuk dikirim."

CONCEPTS = {"concepts": [{"name": " Bank ", "type": "entity", "description": "Lembaga", "confidence": 0.9}],
            "concept_relationships": [{"source": "Bank", "predicate": "WAJIB_MENYAMPAIKAN", "target": "Laporan"}]}
OBLIGATION = {"obligation_name": "Kewajiban Pelaporan", "subject": "Bank", "target_object": "laporan",
              "domain_labels": [" pelaporan "], "modality": " prohibition", "source_text": "Bank wajib."}


@pytest.fixture
def env(lm, monkeypatch):
    monkeypatch.setenv("KAVO_LM_BASE_URL", f"{lm.url}/v1")
    return lm


def article(number: str, body: str, **keys):
    return reg_chunk(f"Pasal {number} {body}{LONG}", int(number) + 1, article=number, **keys)


def concept_rule(lm, chunk, **answer):
    lm.add_rule(model=MODEL, contains="this article:\n\n" + chunk["text"], **answer)


def obligation_rule(lm, chunk, **answer):
    lm.add_rule(model=MODEL, contains='"article_text": ' + json.dumps(chunk["text"], ensure_ascii=False), **answer)


def generator(**settings) -> IDRegulationComplianceDataGenerator:
    return IDRegulationComplianceDataGenerator(MODEL, KEY, **settings)


def statuses(out):
    return [tuple(c["metadata"]["extractions"]["extraction_meta"].values()) for c in out]


def test_scripted_articles_statuses_drops_and_order(env, caplog):
    chunks = [
        reg_chunk("MENIMBANG ..." + LONG, 1, section_type="front_matter"),
        article("1", "valid"),
        article("2", "wrong shape"),
        article("3", "server error"),
        article("4", "not json"),
        article("5", "modalities"),
        article("6", "terlalu pendek")
    ]
    chunks[6]["text"] = "Pasal 6"
    concept_rule(env, chunks[1], json=CONCEPTS)
    obligation_rule(env, chunks[1], json={"obligations": [OBLIGATION], "note": "extra"})
    concept_rule(env, chunks[2], json={"concepts": [{"type": "entity"}]})
    obligation_rule(env, chunks[2], json={"obligations": {"not": "a list"}})
    concept_rule(env, chunks[3], status=500)
    obligation_rule(env, chunks[3], status=500)
    concept_rule(env, chunks[4], text="Berikut konsepnya: Bank")
    obligation_rule(env, chunks[4], text="[1, 2]")
    concept_rule(env, chunks[5], json={})
    obligation_rule(env, chunks[5], json={"obligations": [
        {**OBLIGATION, "obligation_name": "lower", "modality": "obligation"},
        {**OBLIGATION, "obligation_name": "unknown", "modality": "ADVICE"},
        {**OBLIGATION, "obligation_name": "missing", "modality": ""},
    ]})
    before = copy.deepcopy(chunks)
    with caplog.at_level(logging.WARNING):
        out = generator().generate(chunks)

    assert chunks == before
    assert [c["text"] for c in out] == [c["text"] for c in chunks]
    assert statuses(out) == [
        ("skipped", "skipped"),
        ("success", "success", MODEL),
        ("fallback", "fallback", MODEL),
        ("fallback", "fallback", MODEL),
        ("fallback", "fallback", MODEL),
        ("success", "success", MODEL),
        ("skipped", "skipped"),
    ]
    first = out[1]["metadata"]["extractions"]
    assert first["concepts"] == [{"name": "Bank", "type": "entity", "description": "Lembaga"}]
    assert first["concept_relationships"] == CONCEPTS["concept_relationships"]
    assert first["obligations"] == [{
        "obligation_name": "Kewajiban Pelaporan", "obligation_text": "", "subject": "Bank", "action": "", "object": "laporan",
        "condition": "", "constraint": "", "authority": "", "domain_labels": ["pelaporan"], "modality": "PROHIBITION",
        "sanction": "", "source_text": "Bank wajib.",
    }]
    assert list(out[1]["metadata"])[-1] == "extractions"
    for failed in out[2:5]:
        assert {k: v for k, v in failed["metadata"]["extractions"].items() if k != "extraction_meta"} == {
            "concepts": [], "concept_relationships": [], "obligations": []
        }
    assert [o["obligation_name"] for o in out[5]["metadata"]["extractions"]["obligations"]] == ["lower"]
    assert out[5]["metadata"]["extractions"]["concepts"] == []
    messages = [r.getMessage() for r in caplog.records]
    assert "Dropping obligation with unrecognised modality 'ADVICE' (obligation_name='unknown')" in messages
    assert "Dropping obligation with unrecognised modality '' (obligation_name='missing')" in messages
    assert sum(m.startswith("Structured payload validation failed for model=") for m in messages) == 2
    assert sum(m.startswith("Concept extractor LLM call failed: ") for m in messages) == 1
    assert sum(m.startswith("Obligation extractor LLM call failed (regulation_id=PP 35/2021): ") for m in messages) == 1
    assert messages.count("Concept extractor returned no structured output; using fallback.") == 2
    assert messages.count("Obligation extractor returned no structured output; using fallback.") == 2
    assert KEY not in caplog.text
    assert len(env.requests) == 10


def test_requests_carry_model_key_prompts_payload_schema_and_hyperparameters(env, caplog):
    text = "Pasal 5 {article_text} {{ }} Lembaga wajib melapor kepada Menteri — setiap tahun." + LONG
    chunk = reg_chunk(text, 1, article=5, regulation_id="PP 35/2021")
    concept_rule(env, chunk, json={})
    obligation_rule(env, chunk, json={})
    with caplog.at_level(logging.INFO):
        generator(hyperparameters={"temperature": 0.1, "max_tokens": 512}).generate([chunk])
    concept, obligation = sorted(env.requests, key=lambda r: "concept extractor" not in r.system)
    for request in (concept, obligation):
        assert (request.model, request.key) == (MODEL, KEY)
        assert request.hyperparameters == {"temperature": 0.1, "max_tokens": 512}
    assert concept.system == DEFAULT_CONCEPT_SYSTEM_PROMPT.replace("{{", "{").replace("}}", "}")
    assert "{{" not in concept.system and '"concepts": []' in concept.system
    assert concept.user == "Extract concepts and relationships from this article:\n\n" + text
    assert obligation.user == (
        '{"regulation_id": "PP 35/2021", "article_number": "5", "article_text": "Pasal 5 {article_text} {{ }} '
        'Lembaga wajib melapor kepada Menteri — setiap tahun.' + LONG + '"}'
    )
    assert concept.response_format["json_schema"]["name"] == "ConceptExtractionOutput"
    assert obligation.response_format["json_schema"]["schema"] == ObligationExtractionOutput.model_json_schema(by_alias=True)
    item = obligation.response_format["json_schema"]["schema"]["$defs"]["ObligationItem"]["properties"]
    assert "object" in item and "target_object" not in item
    logs = [r.getMessage() for r in caplog.records]
    assert "Compliance extraction: 1 eligible / 1 total chunks (concept=enabled, obligation=enabled, model=google/gemini-2.5-flash)" in logs
    initialising = [m for m in logs if m.startswith("Initialising")]
    assert len(initialising) == 2 and all(len(m.rsplit("key=", 1)[1]) == 13 for m in initialising)


def test_payload_without_metadata_or_article(env):
    chunk = {"text": "Setiap orang wajib ..." + LONG, "structure": "paragraph"}
    obligation_rule(env, chunk, json={})
    out = generator(concept_extraction_enabled=False).generate([chunk])
    (request,) = env.requests
    assert json.loads(request.user) == {"regulation_id": "", "article_number": "", "article_text": chunk["text"]}
    assert list(out[0]) == ["text", "structure", "metadata"]
    assert list(out[0]["metadata"]) == ["extractions"]
    assert out[0]["metadata"]["extractions"]["extraction_meta"] == {"concept_status": "skipped", "obligation_status": "success", "model_id": MODEL}


@pytest.mark.parametrize(("cap", "chunks", "expected"), [(None, 12, 10), (1, 3, 1)], ids=["default-10", "one"])
def test_calls_in_flight_never_exceed_the_cap(env, cap, chunks, expected):
    env.add_rule(model=MODEL, json={})
    env.hold_answers_until(expected)
    env.set_latency(0.1)
    settings = {} if cap is None else {"max_concurrent_requests": cap}
    items = [article(str(n), "berlaku") for n in range(1, chunks + 1)]
    started = time.monotonic()
    out = generator(**settings).generate(items)
    elapsed = time.monotonic() - started
    assert env.stats()["most_in_flight"] == expected
    assert len(env.requests) == 2 * chunks
    assert [c["metadata"]["article"] for c in out] == [c["metadata"]["article"] for c in items]
    assert elapsed >= 0.1 * -(-2 * chunks // expected) * 0.9


@pytest.mark.parametrize(
    ("settings", "text", "section", "sent"),
    [
        ({}, "x" * 49, "body", False),
        ({}, "  " + "x" * 50 + "\n", "body", True),
        ({}, "x" * 80, "closing", False),
        ({"skip_section_types": set()}, "x" * 80, "front_matter", True),
        ({"min_text_length": 0}, "", "explanation", True),
    ],
    ids=["49-chars", "50-chars-trimmed", "closing", "no-skip-set", "annex-or-explanation"],
)
def test_eligibility(env, settings, text, section, sent):
    env.add_rule(model=MODEL, json={})
    generator(obligation_extraction_enabled=False, **settings).generate([reg_chunk(text, 1, section_type=section)])
    assert len(env.requests) == int(sent)


def test_empty_and_disabled_inputs_come_back_as_they_are(caplog):
    empty: list = []
    assert generator().generate(empty) is empty
    chunks = [article("1", "x")]
    with caplog.at_level(logging.WARNING):
        assert generator(concept_extraction_enabled=False, obligation_extraction_enabled=False).generate(chunks) is chunks
    assert caplog.messages == ["All compliance sub-extractors disabled. Returning input unchanged."]


def test_cap_below_one_is_refused():
    with pytest.raises(ValueError, match=r"^max_concurrent_requests must be >= 1, got 0\. This parameter controls"):
        generator(max_concurrent_requests=0)


def test_stacks_are_built_once_per_instance(env, caplog):
    env.add_rule(model=MODEL, json={})
    first = generator()
    with caplog.at_level(logging.INFO):
        first.generate([article("1", "x")])
        first.generate([article("2", "y")])
        generator().generate([article("3", "z")])
    assert sum(m.startswith("Initialising LMRequestProcessor") for m in caplog.messages) == 4


def test_retry_config_reaches_the_invoker_and_a_second_try_succeeds(env):
    chunk = article("1", "ulang")
    concept_rule(env, chunk, status=500, times=1)
    concept_rule(env, chunk, json=CONCEPTS)
    out = generator(obligation_extraction_enabled=False, retry_config={"max_retries": 1, "base_delay": 0.0, "jitter": False}).generate([chunk])
    assert statuses(out) == [("success", "skipped", MODEL)]
    assert len(env.requests) == 2


class _Output:
    def __init__(self, structured):
        self.structured_output = structured


class _FakeProcessor:
    """Answers every call with a validated record, as a provider SDK that parses for us would."""

    def __init__(self, record):
        self.record = record

    async def process(self, **values):
        return _Output(self.record)


def test_validated_records_are_dumped_as_they_are():
    gen = generator()
    concept = ConceptExtractionOutput.model_validate({"concepts": [{"name": "OJK", "type": "organization"}]})
    obligation = ObligationExtractionOutput.model_validate({"obligations": [{"object": "modal", "modality": "definition", "source_text": "s"}]})
    for kind, system, user, record in (
        ("concept", gen.concept_system_prompt, gen.concept_user_prompt, concept),
        ("obligation", gen.obligation_system_prompt, gen.obligation_user_prompt, obligation),
    ):
        gen._lm_request_processors[gen._make_processor_key(kind, system, user)] = _FakeProcessor(record)
    out = gen.generate([article("1", "x")])[0]["metadata"]["extractions"]
    assert out["concepts"] == [{"name": "OJK", "type": "organization", "description": ""}]
    assert [(o["object"], o["modality"]) for o in out["obligations"]] == [("modal", "DEFINITION")]


@pytest.mark.parametrize(
    ("answer", "valid"),
    [
        ({"concepts": [{"name": "Bank", "type": "bukan-jenis"}]}, True),
        ({"concepts": [{"type": "entity"}]}, False),
        ({"concept_relationships": [{"source": "a", "target": "b"}]}, False),
        ({"concepts": [{"name": None}]}, False),
        ({"concepts": [{"name": 5}]}, False),
    ],
    ids=["unknown-type-kept", "no-name", "no-predicate", "null-name", "number-name"],
)
def test_concept_answer_validation(answer, valid):
    parsed = IDRegulationComplianceDataGenerator._extract_structured_payload(_Output(answer), ConceptExtractionOutput)
    assert (parsed is not None) is valid


def test_obligation_records():
    empty = ObligationExtractionOutput.model_validate({"obligations": [{}]}).model_dump(by_alias=True)["obligations"][0]
    assert list(empty) == ["obligation_name", "obligation_text", "subject", "action", "object", "condition", "constraint",
                           "authority", "domain_labels", "modality", "sanction", "source_text"]
    assert empty["domain_labels"] == [] and set(map(type, empty.values())) == {str, list}
    both = ObligationExtractionOutput.model_validate({"obligations": [{"object": "a", "target_object": "b"}]})
    assert both.obligations[0].target_object == "a"
    assert ConceptExtractionOutput().model_dump() == {"concepts": [], "concept_relationships": []}


def test_existing_extractions_replaced_in_place():
    chunk = reg_chunk("x", 1)
    chunk["metadata"] = {"extractions": "old", "after": 1}
    merged = IDRegulationComplianceDataGenerator._build_chunk_with_skipped_extractions(chunk)
    assert list(merged["metadata"]) == ["extractions", "after"]
    assert chunk["metadata"]["extractions"] == "old"
    assert "model_id" not in merged["metadata"]["extractions"]["extraction_meta"]
