"""A local stand-in for a named-entity-recognition service that speaks presidio's ``POST /analyze``.

It runs presidio's analyzer on blank spaCy pipelines for "en" and "id", so no spaCy model is
needed, with presidio's pattern recognisers, Indonesian NIK and NPWP patterns, and PERSON and
LOCATION deny lists given at start; there is no statistical NER. It checks the bearer key,
counts the requests and can hold every answer back by ``delay`` seconds.
Run it alone with ``python services/ner_standin.py KEY [--port N] [--persons A,B] [--locations C,D]``.
"""

from __future__ import annotations

import argparse
import threading
import time
from collections.abc import Sequence
from typing import Any

import spacy
import tldextract
import tldextract.tldextract
from presidio_analyzer import AnalyzerEngine, Pattern, PatternRecognizer, RecognizerRegistry
from presidio_analyzer.nlp_engine import SpacyNlpEngine
from presidio_analyzer.predefined_recognizers import (
    CreditCardRecognizer,
    EmailRecognizer,
    IbanRecognizer,
    IpRecognizer,
    PhoneRecognizer,
    UrlRecognizer,
)
from standin_http import JsonHandler, StandinServer

LANGUAGES = ("en", "id")
PHONE_REGIONS = ("ID", "US", "UK", "DE", "IN", "CA", "BR")

# presidio's e-mail and URL checks call tldextract's module-level extractor; give it the suffix
# list bundled with the package so that it never tries to download one.
tldextract.tldextract.TLD_EXTRACTOR = tldextract.TLDExtract(suffix_list_urls=(), cache_dir=None)

NIK_PATTERNS = (Pattern("nik (16 digits)", r"\b\d{16}\b", 0.5),)
NPWP_PATTERNS = (
    Pattern("npwp (formatted)", r"\b\d{2}\.\d{3}\.\d{3}\.\d-\d{3}\.\d{3}\b", 0.7),
    Pattern("npwp (15 digits)", r"\b\d{15}\b", 0.3),
)


class BlankSpacyNlpEngine(SpacyNlpEngine):
    """presidio's spaCy engine on blank pipelines: tokens without a statistical model."""

    def __init__(self, languages: Sequence[str]) -> None:
        super().__init__(models=[{"lang_code": lang, "model_name": f"blank:{lang}"} for lang in languages])
        self._languages = tuple(languages)

    def load(self) -> None:
        self.nlp = {lang: spacy.blank(lang) for lang in self._languages}


def build_analyzer(persons: Sequence[str] = (), locations: Sequence[str] = ()) -> AnalyzerEngine:
    registry = RecognizerRegistry(supported_languages=list(LANGUAGES))
    for lang in LANGUAGES:
        for recognizer in _recognizers(lang, persons, locations):
            registry.add_recognizer(recognizer)
    nlp_engine = BlankSpacyNlpEngine(LANGUAGES)
    nlp_engine.load()
    return AnalyzerEngine(registry=registry, nlp_engine=nlp_engine, supported_languages=list(LANGUAGES))


def _recognizers(lang: str, persons: Sequence[str], locations: Sequence[str]) -> list[Any]:
    recognizers: list[Any] = [
        EmailRecognizer(supported_language=lang),
        PhoneRecognizer(supported_language=lang, supported_regions=PHONE_REGIONS),
        CreditCardRecognizer(supported_language=lang),
        IbanRecognizer(supported_language=lang),
        IpRecognizer(supported_language=lang),
        UrlRecognizer(supported_language=lang),
        PatternRecognizer("ID_NIK", supported_language=lang, patterns=list(NIK_PATTERNS), context=["nik"]),
        PatternRecognizer("ID_NPWP", supported_language=lang, patterns=list(NPWP_PATTERNS), context=["npwp"]),
    ]
    for entity, names in (("PERSON", persons), ("LOCATION", locations)):
        if names:
            recognizers.append(PatternRecognizer(entity, supported_language=lang, deny_list=list(names)))
    return recognizers


class NERStandin(StandinServer):
    def __init__(
        self, api_key: str, persons: Sequence[str] = (), locations: Sequence[str] = (), port: int = 0
    ) -> None:
        super().__init__(NERHandler, port)
        self.api_key = api_key
        self.analyzer = build_analyzer(persons, locations)
        self.delay = 0.0
        self.request_count = 0
        # One analysis at a time: the analyzer is pure Python, and threads would only trade the GIL.
        self.analysis_lock = threading.Lock()


class NERHandler(JsonHandler):
    server: NERStandin
    # Keep-alive: clients reuse their connections instead of opening one per request; without
    # Nagle's delay, the body written after the headers goes out at once.
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def do_POST(self) -> None:  # noqa: N802 - the base class's naming
        self.read_request()
        self.reply(*self.dispatch())

    def dispatch(self) -> tuple[int, Any]:
        if self.route != "/analyze":
            return 404, {"error": f"no route {self.route}"}
        if self.headers.get("Authorization") != f"Bearer {self.server.api_key}":
            return 401, {"error": "invalid API key"}
        with self.server.lock:
            self.server.request_count += 1
        time.sleep(self.server.delay)
        try:
            body = self.json_body()
            text, language = body["text"], body["language"]
            if not isinstance(text, str) or language not in LANGUAGES:
                raise ValueError(f"text must be a string and language one of {', '.join(LANGUAGES)}")
            with self.server.analysis_lock:
                results = self.server.analyzer.analyze(
                    text=text,
                    language=language,
                    entities=body.get("entities"),
                    score_threshold=body.get("score_threshold"),
                )
        except (ValueError, TypeError, KeyError) as error:
            return 400, {"error": f"malformed request: {error}"}
        return 200, [
            {"entity_type": r.entity_type, "start": r.start, "end": r.end, "score": r.score} for r in results
        ]


def _names(value: str) -> list[str]:
    return [name.strip() for name in value.split(",") if name.strip()]


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="NER stand-in speaking presidio's POST /analyze")
    parser.add_argument("api_key")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--persons", type=_names, default=[])
    parser.add_argument("--locations", type=_names, default=[])
    arguments = parser.parse_args()
    server = NERStandin(arguments.api_key, arguments.persons, arguments.locations, arguments.port)
    print(f"NER stand-in at {server.url}", flush=True)
    server.serve_forever()
