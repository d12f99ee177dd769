from __future__ import annotations

import json
import logging
import shutil
from pathlib import Path

import fitz
import pytest
from conftest import REGULATIONS, element

from kavo_ferrant.xrn_router.id_regulation import IDRegulationChunkerRouter, IDRegulationLoaderRouter
from kavo_ferrant.xrn_router.id_regulation.id_regulation_loader_router import ROUTE_DECISION_KEY
from kavo_ferrant.xrn_router.id_regulation.id_regulation_route_assessor import (
    IDRegulationRouteAssessor,
    RouteAssessorConfig,
)

LOCAL = "id_regulation_local_pdf_loader"
CLOUD = "id_regulation_cloud_pdf_loader"
ASSESSOR_ERROR = {"route": CLOUD, "reasons": ["assessor_error"], "metrics": {}}
CLEAN_COUNTS = dict.fromkeys(
    [
        "corrupted_chapters",
        "chapter_gaps",
        "glued_pasal_roman",
        "glued_pasal_numeral",
        "keyword_scan_error",
        "corrupt_title_chars",
    ],
    0,
)


@pytest.fixture(scope="module")
def router() -> IDRegulationLoaderRouter:
    return IDRegulationLoaderRouter()


def _local(count: int, legislation_type: str) -> dict:
    metrics = {
        "structural_signal_count": count,
        "legislation_type": legislation_type,
        "corruption_score": 0,
        "corruption_findings_by_check": CLEAN_COUNTS,
        "is_amendment": False,
        "article_number_gaps": [],
    }
    return {"loader_type": LOCAL, ROUTE_DECISION_KEY: {"route": LOCAL, "reasons": [], "metrics": metrics}}


@pytest.mark.parametrize(
    ("name", "expected"),
    [
        ("pp-1-2021", _local(44, "PP")),
        ("uu-10-2020", _local(44, "UU")),
        ("uu-8-2019", _local(146, "UU")),
        (
            "perpres-161-2024",
            {
                "loader_type": CLOUD,
                ROUTE_DECISION_KEY: {
                    "route": CLOUD,
                    # "Pasal l1" on page 5: the scanner read 11 as l1; gate 4 fires before gate 5.
                    "reasons": ["corruption_glued_pasal_numeral"],
                    "metrics": {
                        "structural_signal_count": 59,
                        "legislation_type": "Perpres",
                        "corruption_score": 1,
                        "corruption_findings_by_check": {**CLEAN_COUNTS, "glued_pasal_numeral": 1},
                        "is_amendment": False,
                        # "Pasal 1O", "Pasal 2O", "Pasal 5O" read as 1, 2, 5; "Pasal l1" is no header.
                        "article_number_gaps": [10, 11, 20, 50],
                    },
                },
            },
        ),
    ],
)
def test_sample_regulations_route(router: IDRegulationLoaderRouter, name: str, expected: dict) -> None:
    result = router.route(str(REGULATIONS / f"{name}.pdf"))
    assert json.loads(json.dumps(result)) == expected
    assert result["loader_type"] is result[ROUTE_DECISION_KEY]["route"]


def test_ocr_sample_damage_is_read_and_catchwords_are_not(tagged_samples: dict) -> None:
    from kavo_ferrant.xrn_router.id_regulation import id_regulation_corruption_checker as checker

    elements = tagged_samples["perpres-161-2024"]
    glued = checker._find_glued_pasal_headers(elements)
    assert [(f["text"], f["page"]) for f in glued] == [("Pasal l1", 5)]
    catchwords = [e["text"] for e in elements if e["text"].startswith("Pasal") and e["text"].endswith("...")]
    assert catchwords == ["Pasal 4...", "Pasal 33..."]
    damaged_years = {f["match"] for e in elements for f in checker._find_year_o_corruption("about", e["text"])}
    assert {"2OO8", "2O08", "2O24"} <= damaged_years


@pytest.mark.parametrize("name", ["SCAN.PDF", "Scan.Pdf"])
def test_upper_case_pdf_extension_is_assessed(router: IDRegulationLoaderRouter, tmp_path: Path, name: str) -> None:
    path = tmp_path / name
    shutil.copy(REGULATIONS / "pp-1-2021.pdf", path)
    assert router.route(str(path))["loader_type"] == LOCAL


def _encrypted_pdf(path: Path) -> None:
    document = fitz.open()
    document.new_page().insert_text((72, 72), "Pasal 1")
    document.save(str(path), encryption=fitz.PDF_ENCRYPT_AES_256, user_pw="secret", owner_pw="owner")


@pytest.mark.parametrize(
    "make",
    [
        lambda path: path.write_bytes(b""),
        lambda path: path.write_bytes(b"%PDF-1.7\n garbage \x00\xff"),
        lambda path: path.write_bytes((REGULATIONS / "pp-1-2021.pdf").read_bytes()[:4000]),
        _encrypted_pdf,
    ],
    ids=["empty", "garbage", "truncated", "encrypted"],
)
def test_unreadable_pdfs_fail_closed(router: IDRegulationLoaderRouter, tmp_path: Path, make, caplog) -> None:
    path = tmp_path / "broken.pdf"
    make(path)
    with caplog.at_level(logging.WARNING, logger="IDRegulationLoaderRouter"):
        result = router.route(str(path))
    assert result == {"loader_type": CLOUD, ROUTE_DECISION_KEY: ASSESSOR_ERROR}
    assert len([r for r in caplog.records if r.name == "IDRegulationLoaderRouter"]) == 1
    json.dumps(result)


def test_any_failure_of_the_assessment_becomes_assessor_error(tmp_path: Path, caplog) -> None:
    class Failing(IDRegulationRouteAssessor):
        def assess(self, source: str):
            raise RuntimeError("boom")

    path = tmp_path / "doc.pdf"
    shutil.copy(REGULATIONS / "pp-1-2021.pdf", path)
    router = IDRegulationLoaderRouter(Failing())
    with caplog.at_level(logging.WARNING, logger="IDRegulationLoaderRouter"):
        result = router.route(str(path))
    assert result == {"loader_type": CLOUD, ROUTE_DECISION_KEY: ASSESSOR_ERROR}
    warnings = [r for r in caplog.records if r.levelno == logging.WARNING]
    assert len(warnings) == 1 and warnings[0].exc_info is not None
    assert warnings[0].getMessage() == "Assessment failed; falling back to Azure: boom"


class _Recording(IDRegulationRouteAssessor):
    def __init__(self) -> None:
        super().__init__()
        self.sources: list[str] = []

    def assess(self, source: str):
        self.sources.append(source)
        return super().assess(source)


def test_non_pdf_sources_pass_through_without_assessment(tmp_path: Path) -> None:
    assessor = _Recording()
    router = IDRegulationLoaderRouter(assessor)
    docx = tmp_path / "a.docx"
    docx.write_bytes(b"PK")
    assert router.route(str(docx)) == {"loader_type": "docx_loader"}
    assert router.route(str(tmp_path / "missing.pdf")) == {"loader_type": "uncategorized"}
    assert router.route("https://www.youtube.com/watch?v=x") == {"loader_type": "audio_loader"}
    pdf = tmp_path / "a.pdf"
    shutil.copy(REGULATIONS / "pp-1-2021.pdf", pdf)
    assert router.route(str(pdf), loader_type_overrides={"pdf_loader": "txt_loader"}) == {"loader_type": "txt_loader"}
    assert assessor.sources == []
    assert router.route(str(docx), loader_type_overrides={"docx_loader": "pdf_loader"})["loader_type"] == CLOUD
    assert assessor.sources == [str(docx)]


def test_config_is_used_only_without_an_assessor() -> None:
    config = RouteAssessorConfig(max_article_step=1)
    assert IDRegulationLoaderRouter(config=config)._assessor._config is config
    given = IDRegulationRouteAssessor()
    assert IDRegulationLoaderRouter(given, config)._assessor is given
    assert IDRegulationLoaderRouter()._assessor._config == RouteAssessorConfig(5, 2, 3)


# --- the chunker router --------------------------------------------------------------------------


def _tagged(regulation_id: object, *more: dict) -> list[dict]:
    return [element("Pasal 1", "article_header", regulation_id=regulation_id), *more]


@pytest.mark.parametrize(
    ("source", "expected", "warns"),
    [
        (_tagged("PP 36/2021"), "id_regulation_chunker", False),
        ([], "uncategorized", False),
        (_tagged(None, element("x", regulation_id="PP 1/2020")), "uncategorized", False),
        (_tagged(""), "uncategorized", False),
        ([element("Pasal 1")], "uncategorized", False),
        (_tagged("PP 36/2021", {"text": "x"}), "uncategorized", True),
        (Path("x.json"), "uncategorized", True),
        (None, "uncategorized", True),
        (42, "uncategorized", True),
    ],
    ids=["id", "empty", "first-none", "first-empty", "first-missing", "later-bad", "path-object", "none", "number"],
)
def test_chunker_router(source: object, expected: str, warns: bool, caplog) -> None:
    with caplog.at_level(logging.WARNING, logger="IDRegulationChunkerRouter"):
        assert IDRegulationChunkerRouter().route(source, "extra", option=1) == {"chunker_type": expected}
    assert bool(caplog.records) == warns


@pytest.mark.parametrize(
    ("content", "expected", "warns"),
    [
        (json.dumps(_tagged("PP 36/2021")), "id_regulation_chunker", False),
        ("[]", "uncategorized", False),
        ("{}", "uncategorized", False),
        ('{"text": "x"}', "uncategorized", True),
        ("not json", "uncategorized", True),
    ],
)
def test_chunker_router_reads_element_files(tmp_path: Path, content: str, expected: str, warns: bool, caplog) -> None:
    path = tmp_path / "elements.json"
    path.write_text(content, encoding="utf-8")
    with caplog.at_level(logging.WARNING, logger="IDRegulationChunkerRouter"):
        assert IDRegulationChunkerRouter().route(str(path)) == {"chunker_type": expected}
    assert bool(caplog.records) == warns


def test_chunker_router_on_missing_file_warns_once(tmp_path: Path, caplog) -> None:
    with caplog.at_level(logging.WARNING, logger="IDRegulationChunkerRouter"):
        IDRegulationChunkerRouter().route(str(tmp_path / "missing.json"))
    assert [r.getMessage().startswith("Failed to load or parse: ") for r in caplog.records] == [True]


def test_tagged_samples_go_to_the_regulation_chunker(tagged_samples: dict) -> None:
    answers = {name: IDRegulationChunkerRouter().route(elements)["chunker_type"] for name, elements in tagged_samples.items()}
    assert answers == {
        "pp-1-2021": "id_regulation_chunker",
        "uu-10-2020": "id_regulation_chunker",
        "uu-8-2019": "id_regulation_chunker",
        "perpres-161-2024": "id_regulation_chunker",
    }

