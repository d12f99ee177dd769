"""The regulation graph generator and the compliance generator on the samples and the generated
omnibus law, each against a floor measured in the same run.

1. Graph generation, with canned extractions on every eligible chunk, against `json.dumps` of the
   nodes and edges it produced. Target: at most 1.5 times.
2. Compliance overhead at latency 0: `generate` against the same calls sent straight through the
   two request processors under the same cap. Target: at most 1.2 times.
3. Concurrency at 50 ms latency: the most calls in flight equals the cap (10, then 25), and the
   wall time stays within 1.2 times ceil(calls / cap) x latency.

The language-model stand-in runs as a process of its own.
"""

from __future__ import annotations

import asyncio
import json
import math
import os
import subprocess
import sys
import tempfile
import urllib.request
from pathlib import Path
from typing import Any

from _figures import best_of, report
from _regulation_documents import OMNIBUS_PAGES, SAMPLES, write_omnibus

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.data_generator import IDRegulationGraphDataGenerator
from kavo_ferrant.data_generator.regulation.compliance import (
    ConceptExtractionOutput,
    IDRegulationComplianceDataGenerator,
    ObligationExtractionOutput,
)
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

BENCHMARK = "regulation_graph"
GRAPH_TARGET = 1.5
OVERHEAD_TARGET = 1.2
WALL_TARGET = 1.2
LATENCY = 0.05
MODEL = "bench/model"
KEY = "bench-key"
SERVICES = Path(__file__).resolve().parent.parent / "services"
CANNED = {
    "concepts": [{"name": "Pelaku Usaha", "type": "entity", "description": "Pihak yang berusaha"},
                 {"name": "Perizinan Berusaha", "type": "process", "description": "Izin usaha"}],
    "concept_relationships": [],
    "obligations": [
        {"obligation_name": "Kewajiban Perizinan", "subject": "Pelaku Usaha", "modality": "OBLIGATION", "source_text": "(1) wajib"},
        {"obligation_name": "Pengaturan Lanjut", "subject": "Pemerintah", "modality": "PROCEDURE", "source_text": "(2) diatur"},
    ],
    "extraction_meta": {"concept_status": "success", "obligation_status": "success", "model_id": MODEL},
}


def chunks_of(path: Path) -> list[dict[str, Any]]:
    return IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(str(path))))


def with_canned_extractions(chunks: list[dict[str, Any]]) -> list[dict[str, Any]]:
    eligible = IDRegulationComplianceDataGenerator(MODEL)._is_eligible
    return [{**c, "metadata": {**c["metadata"], "extractions": CANNED}} if eligible(c) else c for c in chunks]


def graph_ratio(name: str, chunks: list[dict[str, Any]]) -> float:
    enriched = with_canned_extractions(chunks)
    generator = IDRegulationGraphDataGenerator()
    out = generator.generate(enriched)
    graph = [{"nodes": c["metadata"]["nodes"], "edges": c["metadata"]["edges"]} for c in out]
    generate = best_of(lambda: generator.generate(enriched), 5)
    dumps = best_of(lambda: json.dumps(graph), 5)
    records = sum(len(g["nodes"]) + len(g["edges"]) for g in graph)
    print(f"  {name}: {len(chunks)} chunks, {records} records; generate {generate * 1e3:.1f} ms, "
          f"json.dumps {dumps * 1e3:.1f} ms, ratio {generate / dumps:.2f}")
    return generate / dumps


class Standin:
    """The chat-completions stand-in in a process of its own, steered over its control routes."""

    def __init__(self) -> None:
        self.process = subprocess.Popen(
            [sys.executable, str(SERVICES / "lm_standin.py"), json.dumps({MODEL: KEY})],
            stdout=subprocess.PIPE, text=True,
        )
        line = self.process.stdout.readline()
        self.base_url = line.rsplit(" ", 1)[1].strip()
        self.url = self.base_url.removesuffix("/v1")
        os.environ["KAVO_LM_BASE_URL"] = self.base_url

    def post(self, route: str, body: Any) -> None:
        request = urllib.request.Request(f"{self.url}/_standin/{route}", json.dumps(body).encode(), method="POST")
        urllib.request.urlopen(request).read()

    def stats(self) -> dict[str, Any]:
        return json.loads(urllib.request.urlopen(f"{self.url}/_standin/stats").read())

    def prepare(self, latency: float) -> None:
        self.post("reset", {})
        self.post("rules", {"model": MODEL, "json": {"concepts": [], "obligations": []}})
        self.post("latency", {"seconds": latency})

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait()


def direct_calls(generator: IDRegulationComplianceDataGenerator, chunks: list[dict[str, Any]]) -> None:
    concept = generator._ensure_processor(extractor_type="concept", system_prompt=generator.concept_system_prompt,
                                          user_prompt=generator.concept_user_prompt, response_schema=ConceptExtractionOutput)
    obligation = generator._ensure_processor(extractor_type="obligation", system_prompt=generator.obligation_system_prompt,
                                             user_prompt=generator.obligation_user_prompt, response_schema=ObligationExtractionOutput)
    eligible = [c for c in chunks if generator._is_eligible(c)]

    async def run() -> None:
        semaphore = asyncio.Semaphore(generator.max_concurrent_requests)

        async def call(processor: Any, **values: Any) -> Any:
            async with semaphore:
                return await processor.process(**values)

        calls = []
        for chunk in eligible:
            meta = chunk["metadata"]
            payload = json.dumps({"regulation_id": meta.get("regulation_id") or "", "article_number": str(meta.get("article") or ""),
                                  "article_text": chunk["text"]}, ensure_ascii=False)
            calls += [call(concept, article_text=chunk["text"]), call(obligation, payload=payload)]
        await asyncio.gather(*calls)

    asyncio.run(run())


def overhead_ratio(standin: Standin, chunks: list[dict[str, Any]]) -> float:
    standin.prepare(0.0)
    generator = IDRegulationComplianceDataGenerator(MODEL, KEY)
    generator.generate(chunks)  # builds and caches both stacks
    through_generate = best_of(lambda: generator.generate(chunks), 3)
    direct = best_of(lambda: direct_calls(generator, chunks), 3)
    print(f"  compliance at latency 0: generate {through_generate:.3f} s, direct {direct:.3f} s, "
          f"ratio {through_generate / direct:.2f}")
    return through_generate / direct


def concurrency(standin: Standin, chunks: list[dict[str, Any]], cap: int) -> tuple[bool, float]:
    standin.prepare(LATENCY)
    generator = IDRegulationComplianceDataGenerator(MODEL, KEY, max_concurrent_requests=cap)
    calls = 2 * sum(generator._is_eligible(c) for c in chunks)
    generator.generate(chunks)  # builds and caches both stacks
    wall = best_of(lambda: generator.generate(chunks), 3)
    most = standin.stats()["most_in_flight"]
    bound = math.ceil(calls / cap) * LATENCY
    direct = best_of(lambda: direct_calls(generator, chunks), 3)
    print(f"  cap {cap}: {calls} calls, most in flight {most}, wall {wall:.3f} s against {bound:.3f} s "
          f"(ratio {wall / bound:.2f}); the same calls sent directly {direct:.3f} s")
    return most == cap, wall / bound


def main() -> int:
    print("parsing and chunking the samples and the omnibus law ...")
    documents = {path.stem: chunks_of(path) for path in SAMPLES}
    with tempfile.TemporaryDirectory() as folder:
        omnibus = Path(folder) / "omnibus.pdf"
        write_omnibus(omnibus)
        documents[f"omnibus {OMNIBUS_PAGES} pages"] = chunks_of(omnibus)

    print("1. graph generation against json.dumps of its output")
    # A document without a regulation id gets no graph: nothing to compare.
    worst_graph = max(graph_ratio(name, chunks) for name, chunks in documents.items() if chunks[0]["metadata"]["regulation_id"])
    results = [report(BENCHMARK, "worst graph generate / json.dumps", worst_graph, "<=", GRAPH_TARGET)]

    standin = Standin()
    try:
        sample = documents["uu-8-2019"]
        print("2. compliance overhead")
        results.append(report(BENCHMARK, "compliance generate / direct calls", overhead_ratio(standin, sample), "<=", OVERHEAD_TARGET))
        print(f"3. concurrency at {LATENCY * 1e3:.0f} ms latency")
        for cap in (10, 25):
            at_cap, wall_ratio = concurrency(standin, sample, cap)
            results.append(report(BENCHMARK, f"calls in flight equal the cap {cap}", float(at_cap), ">=", 1.0))
            results.append(report(BENCHMARK, f"wall / ideal at cap {cap}", wall_ratio, "<=", WALL_TARGET))
    finally:
        standin.stop()
    print("all targets met" if all(results) else "some targets MISSED")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
