"""The per-chunk flow of the regulation graph generator over whole chunk lists."""

from __future__ import annotations

import copy
import json
import logging
from pathlib import Path

import pytest

from kavo_ferrant.data_generator import IDRegulationGraphDataGenerator

from .regulation_chunks import citation, clause, reg_chunk

GOLDEN = Path(__file__).parent / "golden" / "small_regulation_graph.json"
REG = "PP 35/2021"


def generate(chunks):
    return IDRegulationGraphDataGenerator().generate(chunks)


def kinds(edges):
    return [(e["type"], e["source"], e["target"]) for e in edges if e["type"] != "MENTIONS"]


def mentions(edges):
    return [e["target"] for e in edges if e["type"] == "MENTIONS"]


def small_document():
    """Front matter, two articles of one chapter (clauses, a citation, extractions), an elucidation."""
    extractions = {
        "concepts": [{"name": "Pekerja", "type": "role", "description": "Orang yang bekerja"}],
        "concept_relationships": [],
        "obligations": [{"obligation_name": "Kewajiban Perjanjian Tertulis", "subject": "Pengusaha", "modality": "OBLIGATION",
                         "source_text": "(1) PKWT dibuat secara tertulis."}],
        "extraction_meta": {"concept_status": "success", "obligation_status": "success", "model_id": "m"},
    }
    return [
        reg_chunk("PERATURAN PEMERINTAH ...", 1, section_type="front_matter", legal_bases=["UU 11/2020"], revokes_regulations=["PP 78/2015"]),
        reg_chunk("Pasal 1\n\n(1) PKWT dibuat secara tertulis.\n\n(2) Sebagaimana dimaksud pada ayat (1).", 2,
                  article="1", chapter="I", chapter_title="KETENTUAN UMUM",
                  clauses=[clause("1", "PKWT dibuat secara tertulis."), clause("2", "Sebagaimana dimaksud pada ayat (1).")],
                  citations=[citation("ayat (1)", None, "1", "2")], extractions=extractions),
        reg_chunk("Pasal 2\n\nLihat Pasal 1.", 3, article="2", chapter="I", chapter_title="KETENTUAN UMUM",
                  citations=[citation("Pasal 1", "1", None)]),
        reg_chunk("Pasal 1\n\nCukup jelas.", 4, section_type="explanation", article="1"),
    ]


def test_golden_small_document():
    out = generate(small_document())
    graph = [{"nodes": c["metadata"]["nodes"], "edges": c["metadata"]["edges"]} for c in out]
    assert json.dumps(graph, ensure_ascii=False, indent=1) == GOLDEN.read_text(encoding="utf-8").rstrip("\n")


def test_shared_nodes_stay_with_the_first_chunk_while_every_manifest_names_them():
    out = generate(small_document())
    first, second = out[1]["metadata"], out[2]["metadata"]
    assert REG in {n["id"] for n in out[0]["metadata"]["nodes"]}
    assert "chapter:PP 35/2021:I" in {n["id"] for n in first["nodes"]} and REG not in {n["id"] for n in first["nodes"]}
    assert not {"PP 35/2021", "chapter:PP 35/2021:I"} & {n["id"] for n in second["nodes"]}
    assert {"PP 35/2021", "chapter:PP 35/2021:I"} <= set(mentions(second["edges"]))
    assert ("HAS_CHAPTER", REG, "chapter:PP 35/2021:I") not in kinds(second["edges"])
    assert second["nodes"][-1] == {"id": "f1-c3", "type": "Chunk", "properties": {"id": "f1-c3", "chunk_id": "f1-c3", "file_id": "f1"}}
    chapter = next(n for n in first["nodes"] if n["type"] == "Chapter")
    assert list(chapter["properties"])[-2:] == ["chunk_id", "file_id"] and chapter["properties"]["chunk_id"] == "f1-c2"


def test_front_matter_relations_and_stubs():
    out = generate(small_document())[0]["metadata"]
    assert kinds(out["edges"]) == [("REVOKES", REG, "PP 78/2015"), ("IMPLEMENTS", REG, "UU 11/2020")]
    assert [(n["id"], n["properties"]) for n in out["nodes"][1:3]] == [("PP 78/2015", {}), ("UU 11/2020", {})]
    assert mentions(out["edges"]) == [REG, "PP 78/2015", "UU 11/2020"]


@pytest.mark.parametrize(
    ("keys", "expected"),
    [
        ({"chunk_index": 2, "legal_bases": ["UU 1"], "amends_regulations": ["PP 1"]}, []),
        ({"chunk_index": None, "legal_bases": ["UU 1"]}, "no-index"),
        ({"amends_regulations": ["A", "B"]}, [("AMENDS", REG, "A"), ("AMENDS", REG, "B")]),
        ({"amends_regulations": ["A"]}, [("AMENDS", REG, "A")]),
        ({"legal_bases": [REG]}, [("IMPLEMENTS", REG, REG)]),
    ],
    ids=["later-front-matter", "missing-index-is-first", "two-amended", "one-amended-dedup", "self-basis"],
)
def test_regulation_level_edges(keys, expected):
    chunk = reg_chunk("front", 1, section_type="front_matter", **keys)
    if keys.get("chunk_index", 1) is None:
        del chunk["metadata"]["chunk_index"]
        expected = [("IMPLEMENTS", REG, "UU 1")]
    meta = generate([chunk])[0]["metadata"]
    assert kinds(meta["edges"]) == expected
    assert [n["id"] for n in meta["nodes"] if n["type"] == "Regulation" and n["id"] != REG] == [
        t for _, _, t in expected if t != REG
    ]


@pytest.mark.parametrize(
    ("keys", "amended"),
    [
        ({"amends_regulation": "PP 10/2015"}, ["PP 10/2015"]),
        ({"amends_regulation_id": "PP 10/2015"}, ["PP 10/2015"]),
        ({"amends_regulations": ["PP 10/2015"]}, ["PP 10/2015"]),
        ({"amends_regulations": ["PP 10/2015", "PP 11/2016"]}, []),
        ({"amends_regulation": "PP 10/2015", "operation": "delete"}, []),
        ({"amends_regulation": "PP 10/2015", "operation": "delete", "target_article": "5"}, ["PP 10/2015"]),
    ],
    ids=["amends_regulation", "amends_regulation_id", "single-amended", "two-amended", "delete-without-target", "delete-with-target"],
)  # fmt: skip
def test_per_item_amends_edge_on_a_body_chunk(keys, amended):
    meta = generate([reg_chunk("Pasal I", 1, article="I", **keys)])[0]["metadata"]
    regulations = [target for kind, source, target in kinds(meta["edges"]) if kind == "AMENDS" and target.startswith("PP ")]
    assert regulations == amended


def test_the_list_key_wins_over_the_legacy_key_but_amends_regulation_still_applies():
    chunk = reg_chunk("front", 1, section_type="front_matter", amends_regulations=[], amends_regulation="PP 10/2015")
    assert kinds(generate([chunk])[0]["metadata"]["edges"]) == [("AMENDS", REG, "PP 10/2015")]


def test_continuation_sub_chunk_and_missing_chunk_id():
    extractions = {"concepts": [{"name": "Bank"}], "obligations": [{"source_text": "Bank wajib.", "modality": "OBLIGATION"}]}
    continuation = reg_chunk("lanjutan", 2, article="5", sub_chunk_index=2, extractions=extractions)
    meta = generate([continuation])[0]["metadata"]
    assert [n["type"] for n in meta["nodes"]] == ["Regulation", "Concept", "Obligation", "Chunk"]
    assert kinds(meta["edges"]) == []
    primary = reg_chunk("Pasal 5", 1, article="5", sub_chunk_index=0, extractions=extractions)
    del primary["metadata"]["chunk_id"]
    meta = generate([primary])[0]["metadata"]
    assert mentions(meta["edges"]) == [] and meta["nodes"][-1]["id"] is None
    owned = [e for e in meta["edges"] if e["type"] in ("MENTIONS_CONCEPT", "CONTAINS_OBLIGATION")]
    assert [e["properties"] for e in owned] == [{"chunk_id": None}, {"chunk_id": None}]
    assert all(n["properties"]["chunk_id"] is None for n in meta["nodes"][:-1])


def test_explanation_continuation_still_runs_the_handler():
    meta = generate([reg_chunk("Cukup jelas.", 1, section_type="explanation", article="5", sub_chunk_index=2)])[0]["metadata"]
    assert [n["type"] for n in meta["nodes"]] == ["Regulation", "Explanation", "Chunk"]


def test_first_chunk_without_regulation_id_skips_the_document(caplog):
    chunks = [reg_chunk("x", 1, regulation_id=None), reg_chunk("Pasal 1", 2, article="1")]
    with caplog.at_level(logging.DEBUG, logger="IDRegulationGraphDataGenerator"):
        out = generate(chunks)
    assert [(c["metadata"]["nodes"], c["metadata"]["edges"]) for c in out] == [([], []), ([], [])]
    assert [r.getMessage() for r in caplog.records] == [
        "Starting IDRegulationGraphDataGenerator.", "Skipping graph enrichment: no regulation_id in document metadata."
    ]
    with pytest.raises(KeyError):
        generate([{"text": "x"}])


@pytest.mark.parametrize(
    ("index", "key"),
    [(1, "regulation_id"), (1, "section_type"), (1, "version_tag"), (0, "legislation_type"), (2, "regulation_year")],
)
def test_a_missing_key_ends_the_call(index, key):
    chunks = copy.deepcopy(small_document())
    del chunks[index]["metadata"][key]
    with pytest.raises(KeyError, match=key):
        generate(chunks)


def test_a_clause_without_its_number_ends_the_call():
    chunks = small_document()
    chunks[1]["metadata"]["clauses"] = [{"text": "no number"}]
    with pytest.raises(KeyError, match="clause"):
        generate(chunks)


def test_input_unchanged_and_a_second_run_replaces_the_graph():
    chunks = small_document()
    before = copy.deepcopy(chunks)
    once = generate(chunks)
    assert chunks == before
    again = generate(once)
    assert json.dumps(again, default=str) == json.dumps(once, default=str)
    assert list(again[1]["metadata"])[-2:] == ["nodes", "edges"]
