from __future__ import annotations

import logging
from pathlib import Path
from typing import Any

import pytest
from generator_helpers import MODEL_KEYS, chain, element, metadata_of

from kavo_ferrant.chunker.structured_element.structured_element_chunker import StructuredElementChunker
from kavo_ferrant.data_generator.llm_derived_element_data_generator import LLMDerivedElementDataGenerator
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.document.pdf_parser import PDFParser

REGULATION = Path(__file__).resolve().parents[1] / "fixtures" / "regulations" / "pp-1-2021.pdf"
MODEL = "google/gemini-2.5-flash"
LOGGER = "LLMDerivedElementDataGenerator"
LINKS = ("chunk_id", "previous_chunk", "next_chunk", "order", "derived_chunks", "derived_from_chunk", "derivation_kind")


@pytest.fixture
def derive(lm_config):
    """A generator enabled for the stand-in; keyword arguments override its settings."""

    def make(**settings: Any) -> LLMDerivedElementDataGenerator:
        defaults = {
            "enabled": True,
            "derivation_kind": "summary",
            "system_prompt": "Summarise.",
            "user_prompt": "Text: {text}",
            "model_id": MODEL,
            "credentials": MODEL_KEYS[MODEL],
            "config": lm_config,
        }
        return LLMDerivedElementDataGenerator(**(defaults | settings))

    return make


def test_worked_example_inserts_after_each_target_and_relinks(lm, derive, frozen):
    lm.add_rule(echo="  S of ")
    elements = chain(["one", "two", "three"])
    before = frozen(elements)
    result = derive(max_concurrent_requests=2).generate(elements)
    assert metadata_of(result, *LINKS) == [
        ("doc-A-1", None, "doc-A-1.5", 1, ["doc-A-1.5"], None, None),
        ("doc-A-1.5", "doc-A-1", "doc-A-2", 1.5, None, "doc-A-1", "summary"),
        ("doc-A-2", "doc-A-1.5", "doc-A-2.5", 2, ["doc-A-2.5"], None, None),
        ("doc-A-2.5", "doc-A-2", "doc-A-3", 2.5, None, "doc-A-2", "summary"),
        ("doc-A-3", "doc-A-2.5", "doc-A-4", 3, ["doc-A-4"], None, None),
        ("doc-A-4", "doc-A-3", None, 4.0, None, "doc-A-3", "summary"),
    ]
    assert [e["text"] for e in result] == ["one", "S of Text: one", "two", "S of Text: two", "three", "S of Text: three"]
    assert [e["structure"] for e in result[1::2]] == ["uncategorized"] * 3
    assert result[1]["metadata"]["file_id"] == "doc-A" and "derived_chunks" not in result[1]["metadata"]
    assert [r.system for r in lm.requests] == ["Summarise."] * 3
    assert elements == before


def test_a_second_kind_goes_between_and_the_same_kind_is_skipped(lm, derive, caplog):
    lm.add_rule(echo="x ")
    once = derive().generate(chain(["one", "two"]))
    caplog.set_level(logging.INFO, logger=LOGGER)
    assert derive().generate(once) is once
    assert "Skipping 2 element(s) that already have a derived element of kind 'summary'." in caplog.messages
    assert "No element is eligible for derivation kind 'summary'. Skipping." in caplog.messages
    twice = derive(derivation_kind="question", target_structures=["paragraph"]).generate(once)
    assert metadata_of(twice, "chunk_id", "previous_chunk", "next_chunk", "derived_chunks") == [
        ("doc-A-1", None, "doc-A-1.25", ["doc-A-1.5", "doc-A-1.25"]),
        ("doc-A-1.25", "doc-A-1", "doc-A-1.5", None),
        ("doc-A-1.5", "doc-A-1.25", "doc-A-2", None),
        ("doc-A-2", "doc-A-1.5", "doc-A-2.5", ["doc-A-3", "doc-A-2.5"]),
        ("doc-A-2.5", "doc-A-2", "doc-A-3", None),
        ("doc-A-3", "doc-A-2.5", None, None),
    ]


@pytest.fixture(scope="module")
def regulation_chunks() -> list[dict[str, Any]]:
    loaded = PyMuPDFLoader().load(str(REGULATION))
    return StructuredElementChunker().chunk(PDFParser().parse(loaded), file_id="pp-1-2021")


def walk(elements: list[dict[str, Any]], start: str, link: str) -> list[str]:
    by_id = {e["metadata"]["chunk_id"]: e for e in elements}
    path, current = [], start
    while current is not None:
        path.append(current)
        current = by_id[current]["metadata"][link]
    return path


def test_regulation_chain_stays_whole_when_a_500_and_a_blank_answer_skip_their_targets(lm, derive, regulation_chunks, caplog):
    failing, blank = regulation_chunks[3], regulation_chunks[10]
    lm.add_rule(contains=failing["text"][:200], status=500)
    lm.add_rule(contains=blank["text"][:200], text=" \n ")
    lm.add_rule(echo="Ringkasan: ")
    caplog.set_level(logging.WARNING, logger=LOGGER)
    result = derive(max_concurrent_requests=5).generate(regulation_chunks)
    ids = [e["metadata"]["chunk_id"] for e in result]
    assert walk(result, ids[0], "next_chunk") == ids
    assert walk(result, ids[-1], "previous_chunk") == ids[::-1]
    derived = [e for e in result if e["metadata"].get("derived_from_chunk")]
    skipped = {failing["metadata"]["chunk_id"], blank["metadata"]["chunk_id"]}
    assert len(result) == 2 * len(regulation_chunks) - 2
    assert {e["metadata"]["derived_from_chunk"] for e in derived} == {
        c["metadata"]["chunk_id"] for c in regulation_chunks
    } - skipped
    orders = [e["metadata"]["order"] for e in result]
    assert orders == sorted(orders)
    assert any(f"LLM request failed for chunk '{failing['metadata']['chunk_id']}'" in m for m in caplog.messages)
    assert f"LLM returned empty text for chunk '{blank['metadata']['chunk_id']}'. Skipping this element." in caplog.messages


@pytest.mark.parametrize(
    ("settings", "message"),
    [
        ({"derivation_kind": None, "system_prompt": "", "user_prompt": None},
         "derivation_kind, system_prompt, user_prompt must be set when enabled is True."),
        ({"user_prompt": "no placeholder\n"}, "user_prompt must contain {text}, got: 'no placeholder\\\\n'."),
        ({"max_concurrent_requests": 0}, "max_concurrent_requests must be >= 1, got 0."),
        ({"user_prompt": "", "max_concurrent_requests": 0}, "user_prompt must be set"),
    ],
    ids=["missing", "no placeholder", "zero bound", "prompts checked first"],
)
def test_bad_settings_raise_even_on_an_empty_list(derive, settings, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace("{", r"\{")):
        derive(**settings).generate([])


def test_an_explicit_none_overrides_the_constructor(derive):
    with pytest.raises(ValueError, match="user_prompt must be set"):
        derive().generate(chain(["a"]), user_prompt=None)


def test_disabled_returns_the_same_list_without_settings(caplog):
    caplog.set_level(logging.INFO, logger=LOGGER)
    elements = [{"malformed": True}]
    assert LLMDerivedElementDataGenerator().generate(elements) is elements
    assert caplog.messages == ["LLM derived element data generator is disabled."]


def test_stacks_are_cached_by_model_credentials_config_and_prompts(lm, derive, lm_config, caplog):
    lm.add_rule(echo="d ")
    generator = derive(config=None)
    with pytest.raises(ValueError, match="Failed to build the LLM request processor for model 'google/gemini-2.5-flash'.*No service address") as caught:
        generator.generate([], target_structures=["x"])
    assert isinstance(caught.value.__cause__, ValueError) and generator._lm_request_processors == {}
    caplog.set_level(logging.DEBUG, logger=LOGGER)
    generator.generate([], config=lm_config, credentials={"api_key": MODEL_KEYS[MODEL], "org": "o"})
    generator.generate(chain(["a"]), config=dict(lm_config), credentials={"org": "o", "api_key": MODEL_KEYS[MODEL]},
                       derivation_kind="other", target_structures=None, max_concurrent_requests=3)
    assert len(generator._lm_request_processors) == 1
    assert sum(m.startswith("Reusing the LMRequestProcessor for key") for m in caplog.messages) == 1
    assert not any(MODEL_KEYS[MODEL] in m for m in caplog.messages)
    assert lm.requests[0].key == MODEL_KEYS[MODEL]


def test_empty_config_and_none_share_a_key():
    generator = LLMDerivedElementDataGenerator()
    assert generator._create_processor_key(MODEL, None, None, "s", "{text}") == generator._create_processor_key(
        MODEL, None, {}, "s", "{text}"
    )


@pytest.mark.parametrize(
    ("change", "warning"),
    [
        ({1: {"next_chunk": "absent"}}, "element at index 1 with chunk_id 'doc-A-2' missing next_chunk."),
        ({2: {"order": None, "chunk_id": "absent"}}, "element at index 2 with chunk_id 'None' missing chunk_id, order."),
        ({0: {"previous_chunk": "doc-A-0"}}, "element 'doc-A-1' has previous_chunk 'doc-A-0', expected 'None'"),
        ({2: {"next_chunk": "doc-A-4"}}, "element 'doc-A-3' has next_chunk 'doc-A-4', expected 'None'"),
        ({1: {"previous_chunk": "doc-A-3"}}, "element 'doc-A-2' has previous_chunk 'doc-A-3', expected 'doc-A-1'"),
    ],
    ids=["missing key", "None chunk id and order", "window of a longer chain", "dangling end", "crossed link"],
)
def test_chain_preconditions_return_the_input_with_one_warning(lm, derive, caplog, change, warning):
    elements = chain(["a", "b", "c"])
    for index, updates in change.items():
        for key, value in updates.items():
            if value == "absent":
                del elements[index]["metadata"][key]
            else:
                elements[index]["metadata"][key] = value
    caplog.set_level(logging.WARNING, logger=LOGGER)
    assert derive().generate(elements) is elements
    assert len(caplog.messages) == 1 and warning in caplog.messages[0]
    assert lm.requests == []


@pytest.mark.parametrize(
    ("orders", "chunk_ids", "derived"),
    [
        ([1, 3], ["d-1", "d-3"], [("d-2", 2.0), ("d-4", 4.0)]),
        (["2.5", 2.75], ["d-1", "d-2"], [("d-2.625", 2.625), ("d-3", 3.0)]),
        (["first", 2], ["d-1", "d-2"], [("d-3", 3.0)]),
        ([1, 2], ["nohyphen", "-2"], []),
        ([1, 2], ["doc-A-x", "doc-A-"], [("doc-A-1.5", 1.5), ("doc-A-3", 3.0)]),
    ],
    ids=["gap gives a whole suffix", "text order parsed", "bad order skips its target", "unusable ids", "suffix replaced"],
)
def test_derived_orders_and_chunk_ids(lm, derive, orders, chunk_ids, derived, caplog):
    lm.add_rule(echo="d ")
    elements = [
        element(text, chunk_id=cid, previous_chunk=chunk_ids[i - 1] if i else None,
                next_chunk=chunk_ids[i + 1] if i + 1 < len(chunk_ids) else None, order=orders[i])
        for i, (text, cid) in enumerate(zip(["a", "b"], chunk_ids))
    ]
    caplog.set_level(logging.WARNING, logger=LOGGER)
    result = derive().generate(elements)
    got = [(e["metadata"]["chunk_id"], e["metadata"]["order"]) for e in result if e["metadata"].get("derived_from_chunk")]
    assert got == derived
    if len(derived) < 2:
        assert any("Could not build the derived element" in m for m in caplog.messages)
    if chunk_ids[0] == "nohyphen":
        assert result is elements
        assert any("chunk_id must end with an order suffix, got: 'nohyphen'" in m for m in caplog.messages)


@pytest.mark.parametrize(
    ("existing", "expected", "logged"),
    [
        (None, ["doc-A-1.5"], False),
        ([], ["doc-A-1.5"], False),
        ("doc-A-9", ["doc-A-1.5"], True),
        (["doc-A-1.5"], ["doc-A-1.5"], False),
        (["doc-A-1.2"], ["doc-A-1.2", "doc-A-1.5"], False),
    ],
    ids=["None", "empty", "text", "already listed", "appended"],
)
def test_derived_chunks_list_of_the_target(lm, derive, caplog, existing, expected, logged):
    lm.add_rule(echo="d ")
    elements = chain(["a", "b"])
    elements[0]["metadata"]["derived_chunks"] = existing
    caplog.set_level(logging.INFO, logger=LOGGER)
    result = derive(target_structures=["paragraph"]).generate(elements)
    assert result[0]["metadata"]["derived_chunks"] == expected
    message = "derived_chunks on chunk 'doc-A-1' is a str, not a list. Dropping it and starting a new list."
    assert (message in caplog.messages) is logged


def test_selection_passes_over_derived_other_structures_and_blank_texts(lm, derive):
    lm.add_rule(echo="d ")
    elements = chain(["a", " \n\t", "c", "d"])
    elements[2]["structure"] = "table"
    elements[3]["metadata"]["derived_from_chunk"] = ""
    result = derive(target_structures=["paragraph"]).generate(elements)
    assert [e["metadata"].get("derived_from_chunk") for e in result] == [None, "doc-A-1", None, None, "", "doc-A-4"]
    assert derive(target_structures=[]).generate(elements) is elements


def test_answers_come_back_in_target_order_with_the_bound_held(lm, derive):
    lm.hold_answers_until(3)
    lm.set_latency(0.1)
    for i in range(9):
        lm.add_rule(contains=f"t{i}.", text=f"answer {i}", delay=0.05 * (8 - i))
    result = derive(max_concurrent_requests=3).generate(chain([f"t{i}." for i in range(9)]))
    assert [e["text"] for e in result[1::2]] == [f"answer {i}" for i in range(9)]
    assert lm.most_in_flight == 3
