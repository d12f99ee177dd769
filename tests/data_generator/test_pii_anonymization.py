from __future__ import annotations

import logging
import re
import threading
import time
from typing import Any

import pytest
from generator_helpers import element
from kavo_privacy.pii_detector.text_anonymizer import BaseTextAnalyzer, NERServiceError, NERServiceTextAnalyzer, PIISpan
from langdetect import DetectorFactory

import kavo_ferrant.data_generator.pii_data_generator.pii_text_anonymization_data_generator as pii_module
from kavo_ferrant.data_generator.pii_data_generator import PIITextAnonymizationDataGenerator

LOGGER = "PIITextAnonymizationDataGenerator"


@pytest.fixture(autouse=True)
def seeded_langdetect():
    DetectorFactory.seed = 0


@pytest.fixture
def ner_kwargs(ner) -> dict[str, Any]:
    return {"ner_api_url": ner.url, "ner_api_key": ner.api_key, "ner_api_timeout_seconds": 10}


class Analyzer(BaseTextAnalyzer):
    """Finds the given words; records calls, the entities asked for and the most calls at once.

    With ``hold_until``, the first calls wait until that many run at once (or a few seconds pass), so that
    the most calls at once show the bound the caller keeps, however slowly the machine starts threads.
    """

    def __init__(
        self, words: dict[str, str] | None = None, delay: float = 0.0, fail_on: str | None = None, hold_until: int = 0
    ):
        self.words = words or {}
        self.delay = delay
        self.fail_on = fail_on
        self.hold_until = hold_until
        self.entities: list[Any] = []
        self.running = self.most_running = 0
        self.lock = threading.Condition()

    def analyze(self, text, language, entities=None):
        with self.lock:
            self.entities.append(entities)
            self.running += 1
            self.most_running = max(self.most_running, self.running)
            if self.most_running >= self.hold_until:
                self.lock.notify_all()
            else:
                self.lock.wait_for(lambda: self.most_running >= self.hold_until, timeout=10)
        try:
            time.sleep(self.delay)
            if self.fail_on and self.fail_on in text:
                raise RuntimeError(f"analyzer failed on {text!r}")
            return [
                PIISpan(kind, start, start + len(word), 0.9)
                for word, kind in self.words.items()
                if (start := text.find(word)) >= 0
            ]
        finally:
            with self.lock:
                self.running -= 1


def factory_of(analyzer: BaseTextAnalyzer, calls: list | None = None):
    def factory(*args):
        if calls is not None:
            calls.append(args)
        return analyzer

    return factory


CREDENTIALS = {"ner_api_url": "http://ner.invalid", "ner_api_key": "k"}


def test_worked_example_against_the_ner_service(ner_kwargs, caplog):
    caplog.set_level(logging.DEBUG, logger=LOGGER)
    generator = PIITextAnonymizationDataGenerator(NERServiceTextAnalyzer)
    [first] = generator.generate([element("Sari lives in Bandung.")], **ner_kwargs)
    assert first["text"] == "<PERSON_1> lives in <LOCATION_1>."
    assert first["metadata"]["pii_mapping"] == {"<PERSON_1>": "Sari", "<LOCATION_1>": "Bandung"}
    assert sorted(first["metadata"]["entities"]) == ["Bandung", "Sari"]
    assert first["metadata"]["unmasked_text"] == "Sari lives in Bandung."
    assert "[element=0] Completed: 2 unique PII value(s) found." in caplog.messages
    assert not any("Restored" in m for m in caplog.messages)

    edited = dict(first, text="<PERSON_1> moved from <LOCATION_1> to Surabaya.")
    caplog.clear()
    second = generator.generate([element("no pii here")] * 4 + [edited], **ner_kwargs)[4]
    assert "[element=4] Restored 2 of 2 PII value(s) from a previous run." in caplog.messages
    assert second["text"] == "<PERSON_1> moved from <LOCATION_1> to <LOCATION_2>."
    assert second["metadata"]["pii_mapping"] == {"<PERSON_1>": "Sari", "<LOCATION_1>": "Bandung", "<LOCATION_2>": "Surabaya"}
    assert second["metadata"]["unmasked_text"] == "Sari moved from Bandung to Surabaya."
    assert "[element=4] Completed: 3 unique PII value(s) found." in caplog.messages

    caplog.clear()
    [cut] = generator.generate([dict(first, text="<PERSON_1> lives.")], **ner_kwargs)
    assert "[element=0] Restored 1 of 2 PII value(s) from a previous run." in caplog.messages
    assert (cut["metadata"]["pii_mapping"], cut["metadata"]["entities"]) == ({"<PERSON_1>": "Sari"}, ["Sari"])


def test_indonesian_identifiers_and_contacts(ner_kwargs):
    text = "Budi Santoso, NIK 3201234567890123, NPWP 01.234.567.8-901.000, surel budi@contoh.co.id, telepon +62 812-3456-7890."
    [result] = PIITextAnonymizationDataGenerator(NERServiceTextAnalyzer).generate([element(text)], **ner_kwargs)
    assert result["text"] == (
        "<PERSON_1>, NIK <ID_NIK_1>, NPWP <ID_NPWP_1>, surel <EMAIL_ADDRESS_1>, telepon <PHONE_NUMBER_1>."
    )


@pytest.mark.parametrize(
    ("text", "mapping", "restored", "count"),
    [
        ("P12 and P1", {"P1": "one", "P12": "twelve"}, "twelve and one", "2 of 2"),
        ("P1, P1, P1", {"P1": "Sari"}, "Sari, Sari, Sari", "1 of 1"),
        ("X here", {"X": r"a\1$0\g<0>"}, r"a\1$0\g<0> here", "1 of 1"),
        ("A then B", {"A": "B", "B": "A"}, "B then A", "2 of 2"),
        ("drop [E] here", {"[E]": ""}, "drop  here", "1 of 1"),
        ("only P1", {"P1": "Sari", "L1": "Bandung"}, "only Sari", "1 of 2"),
    ],
    ids=["longest placeholder wins", "repeated counted once", "value inserted literally", "no re-expansion",
         "empty value", "deleted placeholder"],
)
def test_restoration(text, mapping, restored, count, caplog):
    caplog.set_level(logging.DEBUG, logger=LOGGER)
    [result] = PIITextAnonymizationDataGenerator(factory_of(Analyzer())).generate(
        [element(text, pii_mapping=mapping)], **CREDENTIALS
    )
    assert result["metadata"]["unmasked_text"] == restored == result["text"]
    assert f"[element=0] Restored {count} PII value(s) from a previous run." in caplog.messages
    assert (result["metadata"]["pii_mapping"], result["metadata"]["entities"]) == ({}, [])


@pytest.mark.parametrize(
    ("mapping", "warned"),
    [(None, False), ({}, False), ([], False), (["P1"], True), ({"P1": 3}, True), ({"P1": None}, True),
     ({1: "x"}, True), ({"": "x"}, True), ("P1", True)],
    ids=["None", "empty mapping", "empty list", "list", "number value", "None value", "number key", "empty key", "text"],
)
def test_malformed_or_empty_mappings_skip_restoration(mapping, warned, caplog):
    caplog.set_level(logging.DEBUG, logger=LOGGER)
    analyzer = Analyzer({"Sari": "PERSON"})
    [result] = PIITextAnonymizationDataGenerator(factory_of(analyzer)).generate(
        [element("P1 is Sari", pii_mapping=mapping)], **CREDENTIALS
    )
    assert result["text"] == "P1 is <PERSON_1>"
    assert result["metadata"]["pii_mapping"] == {"<PERSON_1>": "Sari"}
    assert ("[element=0] Ignoring malformed pii_mapping." in caplog.messages) is warned
    assert not any("Restored" in m for m in caplog.messages)


def test_same_value_twice_and_entities_setting():
    analyzer = Analyzer({"Sari": "PERSON", "Bandung": "LOCATION"})
    mixed = [element("Sari, Sari di Bandung")]
    [result] = PIITextAnonymizationDataGenerator(factory_of(analyzer)).generate(mixed, **CREDENTIALS)
    assert result["text"] == "<PERSON_1>, Sari di <LOCATION_1>"
    PIITextAnonymizationDataGenerator(factory_of(analyzer), pii_entities=[]).generate(mixed, **CREDENTIALS)
    PIITextAnonymizationDataGenerator(factory_of(analyzer), pii_entities=["PERSON"]).generate(mixed, **CREDENTIALS)
    assert analyzer.entities == [None, [], ["PERSON"]]


@pytest.mark.parametrize(
    ("detected", "language", "message", "level"),
    [
        ("en", "en", None, None),
        ("fr", "id", "Detected language fr is not supported.", logging.DEBUG),
        (RuntimeError("no features"), "id", "Failed to detect language with error: no features", logging.WARNING),
    ],
    ids=["supported", "unsupported", "detector fails"],
)
def test_language_fallback(monkeypatch, caplog, detected, language, message, level):
    def fake_detect(text):
        if isinstance(detected, Exception):
            raise detected
        return detected

    monkeypatch.setattr(pii_module, "detect", fake_detect)
    caplog.set_level(logging.DEBUG, logger=LOGGER)
    PIITextAnonymizationDataGenerator(factory_of(Analyzer())).generate([element("x")], **CREDENTIALS)
    assert f"[element=0] Detected language: {language}." in caplog.messages
    if message:
        assert any(r.levelno == level and r.getMessage() == message for r in caplog.records)


@pytest.mark.parametrize(
    ("timeout", "expected"), [(None, 60.0), (0, 60.0), (30, 30.0), ("45", 45.0), ("absent", 60.0)]
)
def test_factory_receives_url_key_and_timeout(timeout, expected):
    calls: list = []
    generator = PIITextAnonymizationDataGenerator(factory_of(Analyzer(), calls))
    kwargs = dict(CREDENTIALS) | ({} if timeout == "absent" else {"ner_api_timeout_seconds": timeout})
    assert generator.generate([], **kwargs) == []
    assert calls == [("http://ner.invalid", "k", expected)] and type(calls[0][2]) is float


@pytest.mark.parametrize(
    "kwargs",
    [{"ner_api_url": "http://x"}, {"ner_api_url": "", "ner_api_key": "k"}, {}],
    ids=["no key", "empty url", "nothing"],
)
def test_missing_credentials_raise_before_anything(kwargs, caplog):
    calls: list = []
    caplog.set_level(logging.DEBUG, logger=LOGGER)
    with pytest.raises(ValueError, match="ner_api_url and ner_api_key are required to build a text analyzer"):
        PIITextAnonymizationDataGenerator(factory_of(Analyzer(), calls)).generate([], **kwargs)
    assert (calls, caplog.messages) == ([], [])


@pytest.mark.parametrize("disabled", [False, None, 0, ""])
def test_disabled_returns_the_same_list(disabled, caplog):
    caplog.set_level(logging.INFO, logger=LOGGER)
    elements = [{"malformed": True}]
    generator = PIITextAnonymizationDataGenerator(factory_of(Analyzer()))
    assert generator.generate(elements, pii_enabled=disabled) is elements
    assert caplog.messages == ["PII text anonymization data generator is disabled."]


def test_settings_defaults():
    generator = PIITextAnonymizationDataGenerator(factory_of(Analyzer()), element_processing_limit=-3)
    assert (generator.element_processing_limit, generator.supported_languages) == (5, ["en", "id"])
    assert PIITextAnonymizationDataGenerator(factory_of(Analyzer()), supported_languages=[]).supported_languages == []


@pytest.mark.parametrize(("limit", "expected"), [(None, 5), (0, 5), (2, 2), (1, 1)])
def test_the_limit_bounds_elements_in_progress_and_order_is_kept(limit, expected, caplog):
    analyzer = Analyzer({"Sari": "PERSON"}, delay=0.03, hold_until=expected)
    caplog.set_level(logging.INFO, logger=LOGGER)
    texts = [f"Sari {i}" for i in range(10)]
    result = PIITextAnonymizationDataGenerator(factory_of(analyzer)).generate(
        [element(text) for text in texts], element_processing_limit=limit, **CREDENTIALS
    )
    assert [e["metadata"]["unmasked_text"] for e in result] == texts
    assert analyzer.most_running == expected
    assert f"Starting PII text anonymization data generator: 10 element(s), concurrency={expected}." in caplog.messages


@pytest.mark.parametrize("limit", [2.5, "3", [2]])
def test_a_limit_that_is_no_whole_number_is_named(limit):
    with pytest.raises(ValueError, match=re.escape(f"element_processing_limit must be a whole number of elements, got {limit!r}")):
        PIITextAnonymizationDataGenerator(factory_of(Analyzer())).generate([element("x")], element_processing_limit=limit, **CREDENTIALS)


def test_a_failing_element_fails_the_call(caplog, frozen):
    elements = [element(f"text {i}") for i in range(5)]
    before = frozen(elements)
    caplog.set_level(logging.INFO, logger=LOGGER)
    with pytest.raises(RuntimeError, match="analyzer failed on 'text 3'"):
        PIITextAnonymizationDataGenerator(factory_of(Analyzer(fail_on="text 3"))).generate(elements, **CREDENTIALS)
    assert elements == before
    assert not any(m.startswith("Completed") for m in caplog.messages)


def test_two_instances_never_detect_at_once(monkeypatch):
    state = {"running": 0, "most": 0}
    lock = threading.Lock()

    def slow_detect(text):
        with lock:
            state["running"] += 1
            state["most"] = max(state["most"], state["running"])
        time.sleep(0.01)
        with lock:
            state["running"] -= 1
        return "id"

    monkeypatch.setattr(pii_module, "detect", slow_detect)
    analyzer = Analyzer(delay=0.05, hold_until=3)
    generators = [PIITextAnonymizationDataGenerator(factory_of(analyzer)) for _ in range(2)]
    elements = [element(f"t{i}") for i in range(10)]
    threads = [threading.Thread(target=g.generate, args=(elements,), kwargs=CREDENTIALS) for g in generators]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert state["most"] == 1
    assert analyzer.most_running > 2, "anonymisation itself must run outside the detection lock"


@pytest.mark.parametrize(
    ("case", "message"),
    [("down", "could not be reached"), ("wrong key", "status 401"), ("time-out", "did not answer within 0.2 s")],
)
def test_ner_service_failures_end_the_call_naming_the_url(ner, case, message, frozen, caplog):
    import socket

    url, key = ner.url, ner.api_key
    if case == "down":
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            url = f"http://127.0.0.1:{probe.getsockname()[1]}"
    elif case == "wrong key":
        key = "ner-key-refused"
    else:
        ner.delay = 0.5
    elements = [element("Sari lives in Bandung.")]
    before = frozen(elements)
    caplog.set_level(logging.DEBUG)
    with pytest.raises(NERServiceError, match=message) as caught:
        PIITextAnonymizationDataGenerator(NERServiceTextAnalyzer).generate(
            elements, ner_api_url=url, ner_api_key=key, ner_api_timeout_seconds=0.2
        )
    assert f"{url}/analyze" in str(caught.value)
    assert elements == before
    assert key not in str(caught.value) and not any(key in r.getMessage() for r in caplog.records)
