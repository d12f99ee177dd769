from __future__ import annotations

import socket
from concurrent.futures import ThreadPoolExecutor

import httpx
import pytest
from kavo_privacy.pii_detector.text_anonymizer import (
    BaseTextAnalyzer,
    NERServiceError,
    NERServiceTextAnalyzer,
    PIISpan,
    TextAnonymizer,
)


class FixedSpans(BaseTextAnalyzer):
    def __init__(self, *spans: PIISpan) -> None:
        self.spans = list(spans)

    def analyze(self, text, language, entities=None):
        return list(self.spans)


def test_placeholders_are_numbered_per_category_in_text_order_and_reused_per_value():
    text = "Budi met Sari in Bandung; Sari left."
    spans = (
        PIISpan("PERSON", 26, 30, 0.9),
        PIISpan("LOCATION", 17, 24, 0.8),
        PIISpan("PERSON", 9, 13, 0.9),
        PIISpan("PERSON", 0, 4, 0.9),
    )
    anonymizer = TextAnonymizer(text_analyzer=FixedSpans(*spans))
    assert anonymizer.anonymize(text=text, language="en") == "<PERSON_1> met <PERSON_2> in <LOCATION_1>; <PERSON_2> left."
    assert anonymizer.deanonymizer_mapping == {
        "PERSON": {"<PERSON_1>": "Budi", "<PERSON_2>": "Sari"},
        "LOCATION": {"<LOCATION_1>": "Bandung"},
    }


def test_overlapping_findings_are_settled_by_presidio():
    text = "Budi Santoso"
    anonymizer = TextAnonymizer(FixedSpans(PIISpan("PERSON", 0, 12, 0.9), PIISpan("LOCATION", 0, 4, 0.6)))
    assert anonymizer.anonymize(text=text, language="en") == "<PERSON_1>"
    assert anonymizer.deanonymizer_mapping == {"PERSON": {"<PERSON_1>": "Budi Santoso"}}


def test_nothing_found_keeps_the_text():
    anonymizer = TextAnonymizer(FixedSpans())
    assert (anonymizer.anonymize(text="Pasal 1", language="id"), anonymizer.deanonymizer_mapping) == ("Pasal 1", {})


@pytest.mark.parametrize(
    ("text", "language", "expected"),
    [
        ("Sari lives in Bandung.", "en", "<PERSON_1> lives in <LOCATION_1>."),
        ("NIK 3201234567890123 milik Siti Aminah", "id", "NIK <ID_NIK_1> milik <PERSON_1>"),
        ("NPWP 01.234.567.8-901.000, surel budi@contoh.co.id", "id", "NPWP <ID_NPWP_1>, surel <EMAIL_ADDRESS_1>"),
        ("Telepon +62 812-3456-7890 di Jakarta", "id", "Telepon <PHONE_NUMBER_1> di <LOCATION_1>"),
        ("Pasal 5 ayat (2) tidak berlaku.", "id", "Pasal 5 ayat (2) tidak berlaku."),
    ],
    ids=["deny lists", "nik", "npwp and e-mail", "phone", "nothing"],
)
def test_ner_stand_in_finds_the_configured_pii(ner, text, language, expected):
    analyzer = NERServiceTextAnalyzer(ner.url, ner.api_key, 10.0)
    assert TextAnonymizer(text_analyzer=analyzer).anonymize(text=text, language=language) == expected


def test_entities_limit_what_is_found(ner):
    analyzer = NERServiceTextAnalyzer(ner.url, ner.api_key, 10.0)
    spans = analyzer.analyze("Sari di Bandung", "id", entities=["LOCATION"])
    assert [(span.entity_type, span.start, span.end) for span in spans] == [("LOCATION", 8, 15)]


def closed_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.mark.parametrize(
    ("case", "message"),
    [
        ("down", r"could not be reached: ConnectError"),
        ("wrong key", r"answered with status 401"),
        ("time-out", r"did not answer within 0.2 s"),
        ("bad language", r"answered with status 400"),
    ],
)
def test_ner_failures_name_the_url_and_hide_the_key(ner, case, message):
    url, key, language = ner.url, ner.api_key, "en"
    if case == "down":
        url = f"http://127.0.0.1:{closed_port()}"
    elif case == "wrong key":
        key = "ner-key-wrong"
    elif case == "time-out":
        ner.delay = 0.5
    elif case == "bad language":
        language = "fr"
    analyzer = NERServiceTextAnalyzer(url, key, 0.2)
    with pytest.raises(NERServiceError, match=message) as caught:
        analyzer.analyze("Sari", language)
    assert f"{url}/analyze" in str(caught.value)
    assert key not in str(caught.value) and key not in repr(analyzer)


def test_the_analyzer_serves_many_threads_at_once(ner):
    analyzer = NERServiceTextAnalyzer(ner.url, ner.api_key, 10.0)
    texts = [f"Sari {i} di Surabaya" for i in range(40)]
    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda text: analyzer.analyze(text, "id"), texts))
    assert all([span.entity_type for span in spans] == ["PERSON", "LOCATION"] for spans in results)


def test_the_url_may_name_the_route(ner):
    assert NERServiceTextAnalyzer(f"{ner.url}/analyze/", ner.api_key, 5.0).url == f"{ner.url}/analyze"
    assert httpx.post(f"{ner.url}/analyze", json={"text": "x", "language": "en"}).status_code == 401
