from __future__ import annotations

import json

import pytest
from conftest import REGULATIONS, element

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.xrn_router.id_regulation.id_regulation_route_assessor import (
    IDRegulationRouteAssessor,
    RouteAssessorConfig,
)
from kavo_ferrant.xrn_router.id_regulation.route_decision import RouteDecision

CLOUD = "id_regulation_cloud_pdf_loader"
LOCAL = "id_regulation_local_pdf_loader"


@pytest.fixture(scope="module")
def assessor() -> IDRegulationRouteAssessor:
    return IDRegulationRouteAssessor()


def doc(*texts_and_structures: tuple[str, str], **document: object) -> list[dict]:
    keys = {
        "regulation_legislation_type": "PP",
        "regulation_is_amendment": False,
        "regulation_title": "PERATURAN PEMERINTAH NOMOR 1 TAHUN 2021",
        "regulation_about": "KETENTUAN UMUM",
    }
    keys.update({"regulation_" + key: value for key, value in document.items()})
    return [element(text, structure, **keys) for text, structure in texts_and_structures]


def articles(*numbers: object) -> list[dict]:
    return doc(*[(f"Pasal {n}", "article_header") for n in numbers])


def with_numbers(elements: list[dict], numbers: list[object]) -> list[dict]:
    for item, number in zip(elements, numbers):
        item["metadata"]["regulation_article_number"] = number
    return elements


def test_only_annex_headers_is_no_structural_signal(assessor: IDRegulationRouteAssessor) -> None:
    decision = assessor._evaluate(doc(("LAMPIRAN", "annex_header"), ("teks", "body")))
    assert decision == RouteDecision(CLOUD, ["no_structural_signal"], {"structural_signal_count": 0})
    assert assessor._evaluate([]) == decision


@pytest.mark.parametrize("legislation_type", ["UNKNOWN", None])
def test_unknown_legislation_type(assessor: IDRegulationRouteAssessor, legislation_type: str | None) -> None:
    decision = assessor._evaluate(doc(("Pasal 1", "article_header"), legislation_type=legislation_type))
    assert decision.reasons == ["legislation_type_unknown"]
    assert decision.metrics == {"structural_signal_count": 1, "legislation_type": legislation_type}


def test_first_resolved_element_supplies_type_amendment_title_and_about(assessor: IDRegulationRouteAssessor) -> None:
    elements = doc(("SALINAN", "unknown"), legislation_type="UNKNOWN") + doc(
        ("Pasal 1", "article_header"), legislation_type="PP", title="TAHUN 2O21"
    )
    decision = assessor._evaluate(elements)
    assert decision.metrics["legislation_type"] == "PP"
    assert decision.reasons == ["corruption_corrupt_title_chars"]


def test_amendment_stops_before_the_checks(assessor: IDRegulationRouteAssessor) -> None:
    decision = assessor._evaluate(doc(("BAB Ix", "chapter_header"), is_amendment=True))
    assert decision == RouteDecision(
        CLOUD, ["is_amendment"], {"structural_signal_count": 1, "legislation_type": "PP", "is_amendment": True}
    )


def test_corruption_reasons_and_counts(assessor: IDRegulationRouteAssessor) -> None:
    elements = doc(("BAB Ix", "chapter_header"), ("BAB IXKETENTUAN", "body"), ("Pasall", "article_header"))
    with_numbers(elements, [None, None, None])
    decision = assessor._evaluate(elements + with_numbers(articles(1, 2, 4, 5), ["1", "2", "4", "5"]))
    assert decision.route == CLOUD
    assert decision.reasons == ["corruption_corrupted_chapters", "corruption_glued_pasal_roman"]
    assert list(decision.metrics) == [
        "structural_signal_count",
        "legislation_type",
        "corruption_score",
        "corruption_findings_by_check",
        "is_amendment",
        "article_number_gaps",
    ]
    assert decision.metrics["corruption_score"] == 3
    assert decision.metrics["corruption_findings_by_check"] == {
        "corrupted_chapters": 2,
        "chapter_gaps": 0,
        "glued_pasal_roman": 1,
        "glued_pasal_numeral": 0,
        "keyword_scan_error": 0,
        "corrupt_title_chars": 0,
    }
    assert decision.metrics["article_number_gaps"] == [3]


def test_article_gaps_and_clean_documents(assessor: IDRegulationRouteAssessor) -> None:
    gapped = assessor._evaluate(with_numbers(articles(1, 2, 3, 5, 6), ["1", "2", "3", "5", "6"]))
    assert (gapped.route, gapped.reasons, gapped.metrics["article_number_gaps"]) == (CLOUD, ["article_number_gaps"], [4])
    clean = assessor._evaluate(with_numbers(articles(1, 2, 3), ["1", "2", "3"]))
    assert (clean.route, clean.reasons, clean.metrics["corruption_score"], clean.metrics["article_number_gaps"]) == (
        LOCAL,
        [],
        0,
        [],
    )


@pytest.mark.parametrize(
    ("numbers", "gaps"),
    [
        ([1, 2, 3, 5, 6, 7], [4]),
        ([1, 2, 10, 11, 12], [3, 4, 5, 6, 7, 8, 9]),
        ([1, 3, 5, 7], [2, 4, 6]),
        ([1, 2, 3, 4, 50], []),
        ([1, 2, 3, 20, 40, 60, 80], []),
        ([1, 2, 3, 4, 5, 20, 40, 60, 80], []),
        ([1, 3, 5, 7, 20, 40, 60, 80], []),
        ([1, 3, 5, 7, 9, 20, 40, 60, 80], [2, 4, 6, 8]),
        ([5, 6], []),
        ([1, 7], []),
        (["5", "5A", 7, None, "I", " 8", "9"], [6, 8]),
    ],
)
def test_article_number_gaps(assessor: IDRegulationRouteAssessor, numbers: list, gaps: list[int]) -> None:
    elements = with_numbers(articles(*range(len(numbers))), numbers)
    assert assessor._get_article_number_gaps(elements) == gaps


def test_body_elements_do_not_count_for_gaps(assessor: IDRegulationRouteAssessor) -> None:
    elements = with_numbers(articles(1, 2, 4), ["1", "2", "4"]) + with_numbers(doc(("ayat", "body")), ["3"])
    assert assessor._get_article_number_gaps(elements) == [3]


def test_step_setting_changes_the_runs() -> None:
    elements = with_numbers(articles(1, 2, 4, 5), [1, 2, 4, 5])
    assert IDRegulationRouteAssessor(config=RouteAssessorConfig(max_article_step=1))._get_article_number_gaps(elements) == [3]


def test_given_loader_is_the_pipelines_only_loader() -> None:
    loader = PyMuPDFLoader()
    assessor = IDRegulationRouteAssessor(loader)
    assert assessor._pipeline_loader.loaders == [loader]


def test_a_source_that_is_no_pdf_raises(assessor: IDRegulationRouteAssessor, tmp_path) -> None:
    path = tmp_path / "notes.txt"
    path.write_text("Pasal 1")
    with pytest.raises(Exception):
        assessor.assess(str(path))


def test_assessment_returns_the_parsers_elements(assessor: IDRegulationRouteAssessor) -> None:
    assessment = assessor.assess(str(REGULATIONS / "pp-1-2021.pdf"))
    assert assessment.parsed_elements and all("regulation_structure" in e["metadata"] for e in assessment.parsed_elements)
    json.dumps(assessment.decision.to_dict())
