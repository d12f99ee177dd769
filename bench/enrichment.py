"""Element enrichment against the chat-completions and NER stand-ins, each run as a separate process.

1. Latency 0: derived elements and text rewrite over 2,000 chunks and captions over 300 images,
   against the same requests sent straight through a request processor (or the caption
   converter) under the same bound, measured in the same run. Target ratio: at most 1.2.
2. Latency 50 ms: the most requests in flight must equal the bound (25 derived, 25 rewrite,
   100 captions, 7 given per call), and the wall time must stay within 1.2 x ceil(n / bound) x latency.
3. PII on the sample regulations' page texts with names, NIKs, e-mails and phones inserted: the
   generator (limit 5, through the NER stand-in) against presidio's own analyze + anonymize
   in-process on the same texts. Target ratio: at most 1.5. Detection alone is printed too.
Best of three for every timing.
"""

from __future__ import annotations

import asyncio
import base64
import io
import json
import logging
import math
import os
import random
import subprocess
import sys
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

import httpx
import pymupdf
from _figures import report
from kavo_core.concurrency import syncify
from kavo_inference.lm_invoker import build_lm_invoker
from kavo_inference.lm_invoker.builder import BASE_URL_ENV
from kavo_inference.prompt_builder import PromptBuilder
from kavo_inference.request_processor import LMRequestProcessor
from kavo_multimodal.modality_converter.image_to_text.image_to_caption import LMBasedImageToCaption
from kavo_multimodal.modality_converter.image_to_text.image_to_caption.preset_image_to_caption import (
    DEFAULT_SYSTEM_PROMPT as CAPTION_SYSTEM_PROMPT,
)
from kavo_multimodal.modality_converter.image_to_text.image_to_caption.preset_image_to_caption import (
    DEFAULT_USER_PROMPT as CAPTION_USER_PROMPT,
)
from kavo_privacy.pii_detector.text_anonymizer import NERServiceTextAnalyzer
from langdetect import DetectorFactory, detect
from PIL import Image

from kavo_ferrant.data_generator.image_data_generator import ImageCaptionDataGenerator, MultiModelImageCaptionDataGenerator
from kavo_ferrant.data_generator.llm_derived_element_data_generator import LLMDerivedElementDataGenerator
from kavo_ferrant.data_generator.pii_data_generator import PIITextAnonymizationDataGenerator
from kavo_ferrant.data_generator.text_rewrite_data_generator import LLMTextRewriteDataGenerator
from kavo_ferrant.data_generator.text_rewrite_data_generator.llm_text_rewrite_data_generator import (
    DEFAULT_SYSTEM_PROMPT as REWRITE_SYSTEM_PROMPT,
)
from kavo_ferrant.data_generator.text_rewrite_data_generator.llm_text_rewrite_data_generator import (
    DEFAULT_USER_PROMPT as REWRITE_USER_PROMPT,
)
from kavo_ferrant.model.element import Element

ROOT = Path(__file__).resolve().parents[1]
SERVICES = ROOT / "services"
REGULATIONS = ROOT / "tests" / "fixtures" / "regulations"
MODEL = "google/gemini-2.5-flash"
LM_KEY = "bench-lm-key"
NER_KEY = "bench-ner-key"
PERSONS = ["Sari Wulandari", "Budi Santoso", "Siti Aminah", "Agus Prasetyo"]
LOCATIONS = ["Bandung", "Surabaya", "Medan"]
CHUNKS, IMAGES, ROUNDS = 2000, 300, 3
RATIO_TARGET, PII_RATIO_TARGET, WALL_FACTOR, LATENCY = 1.2, 1.5, 1.2, 0.05
DERIVE_SYSTEM, DERIVE_USER = "Write one question that the text answers.", "Text:\n{text}"
BENCHMARK = "enrichment"

sys.path.insert(0, str(SERVICES))
from ner_standin import build_analyzer  # noqa: E402


def start(script: str, *args: str) -> tuple[subprocess.Popen, str]:
    process = subprocess.Popen([sys.executable, str(SERVICES / script), *args], stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    return process, line.split(" at ")[1].strip().removesuffix("/v1")


def control(url: str, route: str, body: Any) -> None:
    httpx.post(f"{url}/_standin/{route}", json=body).raise_for_status()


def prepare(url: str, latency: float) -> None:
    control(url, "reset", {})
    control(url, "latency", {"seconds": latency})
    control(url, "rules", {"echo": "Jawaban: "})


def best(run: Callable[[], Any]) -> float:
    times = []
    for _ in range(ROUNDS):
        started = time.perf_counter()
        run()
        times.append(time.perf_counter() - started)
    return min(times)


def chain(count: int) -> list[dict[str, Any]]:
    ids = [f"bench-{n}" for n in range(1, count + 1)]
    sentence = "Setiap orang berhak atas pekerjaan serta penghidupan yang layak bagi kemanusiaan. "
    return [
        {
            "text": f"Pasal {n + 1}. " + sentence * 6,
            "structure": "uncategorized",
            "metadata": {
                "source": "regulation.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-01 09:00:00",
                "file_id": "bench", "page_number": n // 3 + 1, "chunk_id": ids[n],
                "previous_chunk": ids[n - 1] if n else None, "next_chunk": ids[n + 1] if n + 1 < count else None,
                "parent_chunk": None, "children_chunk": None, "order": float(n + 1),
            },
        }
        for n in range(count)
    ]


def images(count: int) -> list[dict[str, Any]]:
    buffer = io.BytesIO()
    Image.new("RGB", (32, 24), (0, 96, 200)).save(buffer, "PNG")
    png = base64.b64encode(buffer.getvalue()).decode()
    return [
        {
            "text": f"[image-{n}]",
            "structure": "image",
            "metadata": {
                "source": "report.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-01 09:00:00",
                "media": [{"media_id": f"image-{n}", "media_type": "image", "media_content": png, "media_content_type": "base64"}],
            },
        }
        for n in range(count)
    ]


def processor(url: str, system: str, user: str) -> LMRequestProcessor:
    invoker = build_lm_invoker(model_id=MODEL, credentials=LM_KEY, config={"base_url": f"{url}/v1"})
    return LMRequestProcessor(prompt_builder=PromptBuilder(system_template=system, user_template=user), lm_invoker=invoker)


def direct(calls: list[Callable[[], Any]], bound: int) -> None:
    async def run() -> None:
        semaphore = asyncio.Semaphore(bound)

        async def one(call: Callable[[], Any]) -> Any:
            async with semaphore:
                return await call()

        await asyncio.gather(*(one(call) for call in calls))

    syncify(run)()


def derive_generator(url: str, bound: int = 25) -> LLMDerivedElementDataGenerator:
    return LLMDerivedElementDataGenerator(
        enabled=True, derivation_kind="question", system_prompt=DERIVE_SYSTEM, user_prompt=DERIVE_USER,
        model_id=MODEL, credentials=LM_KEY, config={"base_url": f"{url}/v1"}, max_concurrent_requests=bound,
    )


class DirectRequests:
    """The generators' requests sent straight through a processor or the converter, under a bound."""

    def __init__(self, url: str) -> None:
        self.derive_processor = processor(url, DERIVE_SYSTEM, DERIVE_USER)
        self.rewrite_processor = processor(url, REWRITE_SYSTEM_PROMPT, REWRITE_USER_PROMPT)
        self.converter = LMBasedImageToCaption.from_lm_components(
            prompt_builder=PromptBuilder(system_template=CAPTION_SYSTEM_PROMPT, user_template=CAPTION_USER_PROMPT),
            lm_invoker=build_lm_invoker(model_id=MODEL, credentials=LM_KEY, config={"base_url": f"{url}/v1"}),
        )
        self.caption_context = ImageCaptionDataGenerator(self.converter)._create_image_caption_metadata

    def derive(self, chunks: list[dict[str, Any]], bound: int) -> None:
        direct([(lambda c=c: self.derive_processor.process(text=c["text"])) for c in chunks], bound)

    def rewrite(self, chunks: list[dict[str, Any]], bound: int) -> None:
        calls = [(lambda c=c: self.rewrite_processor.process(text=c["text"], extra_contents=None)) for c in chunks]
        direct(calls, bound)

    def captions(self, pictures: list[dict[str, Any]], bound: int) -> None:
        records = Element.from_list_dict(pictures)
        calls = [
            (lambda r=r: self.converter.convert(
                r.metadata.media[0]["media_content"], media_id=r.metadata.media[0]["media_id"],
                **self.caption_context(r, {}, {}),
            ))
            for r in records
        ]
        direct(calls, bound)


def ratios_at_latency_zero(url: str) -> list[tuple[str, float, float]]:
    prepare(url, 0.0)
    chunks, pictures, floor = chain(CHUNKS), images(IMAGES), DirectRequests(url)
    derive = derive_generator(url)
    rewrite = LLMTextRewriteDataGenerator({MODEL: LM_KEY}, default_include_media_images_as_context=False)
    captions = MultiModelImageCaptionDataGenerator({MODEL: LM_KEY})
    return [
        ("derived elements", best(lambda: derive.generate(chunks)), best(lambda: floor.derive(chunks, 25))),
        ("text rewrite", best(lambda: rewrite.generate(chunks)), best(lambda: floor.rewrite(chunks, 25))),
        ("captions", best(lambda: captions.generate(pictures)), best(lambda: floor.captions(pictures, 100))),
    ]


def bounds_at_latency(url: str) -> list[tuple[str, int, int, float, float, float]]:
    floor = DirectRequests(url)
    chunks, short_chain, pictures = chain(200), chain(70), images(300)
    rewrite = LLMTextRewriteDataGenerator({MODEL: LM_KEY})
    cases = [
        ("derived elements", 25, chunks, lambda: derive_generator(url).generate(chunks), floor.derive),
        ("text rewrite", 25, chunks, lambda: rewrite.generate(chunks), floor.rewrite),
        ("captions", 100, pictures, lambda: MultiModelImageCaptionDataGenerator({MODEL: LM_KEY}).generate(pictures),
         floor.captions),
        ("rewrite, per call", 7, short_chain, lambda: rewrite.generate(short_chain, max_concurrent_requests=7),
         floor.rewrite),
    ]
    rows = []
    for name, bound, inputs, run, run_direct in cases:
        prepare(url, LATENCY)
        wall = best(run)
        most = httpx.get(f"{url}/_standin/stats").json()["most_in_flight"]
        direct_wall = best(lambda: run_direct(inputs, bound))
        ideal = math.ceil(len(inputs) / bound) * LATENCY
        rows.append((name, bound, most, wall, direct_wall, ideal))
    return rows


def page_texts() -> list[str]:
    rng = random.Random(11)
    texts = []
    for path in sorted(REGULATIONS.glob("*.pdf")):
        with pymupdf.open(path) as document:
            for page in list(document)[:40]:
                person, place = rng.choice(PERSONS), rng.choice(LOCATIONS)
                nik = "".join(str(rng.randrange(10)) for _ in range(16))
                inserted = (
                    f"\nDitandatangani oleh {person} di {place}, NIK {nik}, surel "
                    f"{person.split()[0].lower()}@contoh.go.id, telepon +62 812-{rng.randrange(1000, 9999)}-{rng.randrange(1000, 9999)}.\n"
                )
                text = page.get_text()
                middle = len(text) // 2
                texts.append(text[:middle] + inserted + text[middle:])
    return texts


def pii_figures(url: str, texts: list[str]) -> dict[str, float]:
    from presidio_anonymizer import AnonymizerEngine

    DetectorFactory.seed = 0
    elements = [
        {"text": text, "structure": "page", "metadata": {"source": "r.pdf", "source_type": "pdf", "loaded_datetime": "t"}}
        for text in texts
    ]
    generator = PIITextAnonymizationDataGenerator(NERServiceTextAnalyzer, element_processing_limit=5)
    analyzer, anonymizer = build_analyzer(PERSONS, LOCATIONS), AnonymizerEngine()

    def presidio() -> None:
        for text in texts:
            anonymizer.anonymize(text=text, analyzer_results=analyzer.analyze(text=text, language="id"))

    return {
        "generator": best(lambda: generator.generate(elements, ner_api_url=url, ner_api_key=NER_KEY)),
        "presidio": best(presidio),
        "detection": best(lambda: [detect(text) for text in texts]),
    }


def main() -> int:
    logging.disable(logging.WARNING)
    lm_process, lm_url = start("lm_standin.py", json.dumps({MODEL: LM_KEY}))
    ner_process, ner_url = start(
        "ner_standin.py", NER_KEY, "--persons", ",".join(PERSONS), "--locations", ",".join(LOCATIONS)
    )
    os.environ[BASE_URL_ENV] = f"{lm_url}/v1"
    results: list[bool] = []
    try:
        print(f"1. latency 0, generator against the same requests sent directly (target <= {RATIO_TARGET}):", flush=True)
        for name, generated, floor in ratios_at_latency_zero(lm_url):
            ratio = generated / floor
            results.append(report(BENCHMARK, f"{name} / direct requests, latency 0", ratio, "<=", RATIO_TARGET))
            print(f"   {name:<18} {generated:7.3f} s against {floor:7.3f} s: ratio {ratio:.2f}")
        print(f"2. latency {LATENCY * 1000:.0f} ms, most in flight against the bound, wall time against its limit:")
        for name, bound, most, wall, direct_wall, ideal in bounds_at_latency(lm_url):
            results.append(report(BENCHMARK, f"{name}: in flight equal the bound {bound}", float(most == bound), ">=", 1.0))
            results.append(report(BENCHMARK, f"{name}: wall / ideal at bound {bound}", wall / ideal, "<=", WALL_FACTOR))
            print(
                f"   {name:<18} bound {bound:>3}: most in flight {most:>3}; wall {wall:.3f} s "
                f"(limit {WALL_FACTOR * ideal:.3f} s; the same requests sent directly {direct_wall:.3f} s)"
            )
        texts = page_texts()
        figures = pii_figures(ner_url, texts)
        ratio = figures["generator"] / figures["presidio"]
        results.append(report(BENCHMARK, "PII generator / presidio in-process", ratio, "<=", PII_RATIO_TARGET))
        print(f"3. PII on {len(texts)} page texts (target <= {PII_RATIO_TARGET}):")
        print(f"   generator {figures['generator']:.3f} s, presidio in-process {figures['presidio']:.3f} s: ratio {ratio:.2f}")
        per_page = {key: 1000 * value / len(texts) for key, value in figures.items()}
        print(f"   per page: detection alone {per_page['detection']:.2f} ms (serialised by the lock), "
              f"presidio {per_page['presidio']:.2f} ms, generator {per_page['generator']:.2f} ms")
    finally:
        for process in (lm_process, ner_process):
            process.terminate()
            process.wait()
    print("all targets met" if all(results) else "some targets MISSED")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
