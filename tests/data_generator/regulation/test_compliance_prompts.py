"""The default prompt templates: blocks, vocabularies and examples as the model reads them."""

from __future__ import annotations

import json
import re

from kavo_inference.prompt_builder import PromptBuilder

from kavo_ferrant.data_generator.regulation.compliance.models import CONCEPT_TYPES, MODALITIES, ObligationItem
from kavo_ferrant.data_generator.regulation.compliance.prompts import (
    DEFAULT_CONCEPT_SYSTEM_PROMPT,
    DEFAULT_CONCEPT_USER_PROMPT,
    DEFAULT_OBLIGATION_SYSTEM_PROMPT,
    DEFAULT_OBLIGATION_USER_PROMPT,
)


def rendered(template: str) -> str:
    return PromptBuilder(system_template=template).format()[0]


def headings(text: str) -> list[str]:
    return [line for line in text.splitlines() if re.fullmatch(r"[A-Z][A-Za-z ()\-1-3]*:", line)]


def json_blocks(text: str, marker: str) -> list[dict]:
    return [json.loads(part.split("\n\n")[0]) for part in text.split(marker)[1:]]


def test_concept_system_prompt():
    text = rendered(DEFAULT_CONCEPT_SYSTEM_PROMPT)
    assert text == DEFAULT_CONCEPT_SYSTEM_PROMPT.replace("{{", "{").replace("}}", "}") and text.endswith("\n")
    assert text.startswith("You are an expert legal concept extractor for Indonesian regulations.\n\nGOAL:\n")
    assert headings(text) == ["GOAL:", "OUTPUT (STRICT JSON):", "CONCEPT EXTRACTION:", "Each concept:", "PRIORITY (IMPORTANT):",
                              "DO NOT extract:", "CONCEPT RELATIONSHIP:", "Use only when explicit:", "QUALITY CHECK:",
                              "FEW-SHOT:", "INPUT:", "OUTPUT:", "INPUT:", "OUTPUT:", "FINAL RULES:"]
    assert "- type: " + " | ".join(CONCEPT_TYPES) + "\n" in text
    assert json.loads(text.split("OUTPUT (STRICT JSON):\n")[1].split("\n\n")[0]) == {"concepts": [], "concept_relationships": []}
    first, second = json_blocks(text, "OUTPUT:\n")
    assert [(c["name"], c["type"]) for c in first["concepts"]] == [
        ("Bank", "entity"), ("Pelaporan Bulanan", "process"), ("OJK", "organization"), ("Frekuensi Bulanan", "constraint")
    ]
    assert [tuple(r.values()) for r in second["concept_relationships"]] == [("Penyertaan Modal", "MEMILIKI_BATAS", "Batas Maksimum 35%")]


def test_obligation_system_prompt():
    text = rendered(DEFAULT_OBLIGATION_SYSTEM_PROMPT)
    assert text == DEFAULT_OBLIGATION_SYSTEM_PROMPT.replace("{{", "{").replace("}}", "}") and text.endswith("\n")
    assert headings(text)[:6] == ["Task:", "Return STRICT JSON only:", "Rules:", "Modality mapping:",
                                  "Domain labels (pick 1-3 when explicit):", "Few-shot examples:"]
    skeleton = json.loads(text.split("Return STRICT JSON only:\n")[1].split("\n\n")[0])["obligations"][0]
    keys = [field.alias or name for name, field in ObligationItem.model_fields.items()]
    assert list(skeleton) == keys and skeleton["modality"] == "|".join(MODALITIES)
    examples = [block["obligations"][0] for block in json_blocks(text, "Output:\n")]
    assert [e["modality"] for e in examples] == ["OBLIGATION", "PROHIBITION", "PROCEDURE", "DEFINITION"]
    assert all(list(e) == keys and e["obligation_text"] == e["source_text"] and e["sanction"] == "" for e in examples)
    assert [line[2:].split(":")[0] for line in text.split("Modality mapping:\n")[1].split("\n\n")[0].splitlines()] == list(MODALITIES)


def test_user_prompts_fill_values_literally():
    builder = PromptBuilder(user_template=DEFAULT_CONCEPT_USER_PROMPT)
    assert builder.format(article_text="Pasal {1}")[1] == "Extract concepts and relationships from this article:\n\nPasal {1}"
    assert PromptBuilder(user_template=DEFAULT_OBLIGATION_USER_PROMPT).format(payload='{"a": 1}')[1] == '{"a": 1}'
