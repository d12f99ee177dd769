"""Node and edge records of the regulation graph: ids, hierarchy, citations, stubs, concepts, obligations."""

from __future__ import annotations

import logging

import pytest

from kavo_ferrant.data_generator import IDRegulationGraphDataGenerator
from kavo_ferrant.utils.id_regulation_constants import AmendmentOperation, VersionType

from .regulation_chunks import citation, clause, reg_chunk

REG = "PP 35/2021"
TAG = "2021-02-02"


@pytest.fixture
def gen() -> IDRegulationGraphDataGenerator:
    return IDRegulationGraphDataGenerator()


def graph_of(chunks):
    return IDRegulationGraphDataGenerator().generate(chunks)


def triples(edges):
    return [(e["type"], e["source"], e["source_type"], e["target"], e["target_type"]) for e in edges]


def structural(edges):
    return [e for e in edges if e["type"] != "MENTIONS"]


def test_regulation_node_defaults_and_required_keys(gen):
    meta = {"regulation_id": REG, "legislation_type": "PP", "regulation_year": 2021}
    assert gen._build_regulation_node(REG, meta) == {
        "id": REG,
        "type": "Regulation",
        "properties": {
            "number": REG, "legislation_type": "PP", "legislation_sub_type": None, "about": "", "year": 2021,
            "date": None, "effective_date": None, "is_amendment": False, "status": "berlaku",
        },
    }
    assert gen._build_regulation_node(REG, {**meta, "regulation_title": None})["properties"]["about"] is None
    with pytest.raises(KeyError, match="regulation_year"):
        gen._build_regulation_node(REG, {"legislation_type": "PP"})


@pytest.mark.parametrize(
    ("builder", "meta", "expected"),
    [
        ("_build_chapter_node", {"chapter": "II", "chapter_title": "KETENTUAN"},
         ("chapter:PP 35/2021:II", {"id": "chapter:PP 35/2021:II", "regulation_number": REG, "chapter_number": "II", "title": "KETENTUAN"})),
        ("_build_chapter_node", {"chapter": "II", "chapter_title": ""},
         ("chapter:PP 35/2021:II", {"id": "chapter:PP 35/2021:II", "regulation_number": REG, "chapter_number": "II"})),
        ("_build_part_node", {"chapter": "II", "part": "1", "part_title": None},
         ("part:PP 35/2021:II:1", {"id": "part:PP 35/2021:II:1", "regulation_number": REG, "part_number": "1"})),
        ("_build_paragraph_node", {"chapter": "II", "part": "1", "paragraph": "3"},
         ("paragraph:PP 35/2021:II:1:3", {"id": "paragraph:PP 35/2021:II:1:3", "regulation_number": REG, "paragraph_number": "3"})),
        ("_build_subparagraph_node", {"chapter": "II", "part": None, "paragraph": "3", "subparagraph": "a"},
         ("subparagraph:PP 35/2021:II:None:3:a", {"id": "subparagraph:PP 35/2021:II:None:3:a", "regulation_number": REG, "subparagraph_number": "a"})),
    ],
    ids=["chapter-titled", "chapter-empty-title", "part", "paragraph", "subparagraph-null-part"],
)
def test_hierarchy_node_ids_and_properties(gen, builder, meta, expected):
    node = getattr(gen, builder)(REG, meta)
    assert (node["id"], node["properties"]) == expected


def test_hierarchy_builder_needs_every_enclosing_level(gen):
    with pytest.raises(KeyError, match="chapter"):
        gen._build_part_node(REG, {"part": "1"})


ARTICLE = ("article:PP 35/2021:5", "Article")
VERSION = ("article_version:PP 35/2021:5:2021-02-02", "ArticleVersion")


@pytest.mark.parametrize(
    ("levels", "hierarchy", "has_article_from"),
    [
        ({}, [], ("PP 35/2021", "Regulation")),
        ({"chapter": "II", "part": None, "paragraph": "1"},
         [("HAS_CHAPTER", "PP 35/2021", "chapter:PP 35/2021:II")], ("chapter:PP 35/2021:II", "Chapter")),
        ({"chapter": None, "part": "1"}, [], ("PP 35/2021", "Regulation")),
        ({"chapter": "II", "part": "", "paragraph": "1"},
         [("HAS_CHAPTER", "PP 35/2021", "chapter:PP 35/2021:II")], ("chapter:PP 35/2021:II", "Chapter")),
        ({"chapter": "II", "part": "1", "paragraph": "3", "subparagraph": "a"},
         [("HAS_CHAPTER", "PP 35/2021", "chapter:PP 35/2021:II"),
          ("HAS_PART", "chapter:PP 35/2021:II", "part:PP 35/2021:II:1"),
          ("HAS_PARAGRAPH", "part:PP 35/2021:II:1", "paragraph:PP 35/2021:II:1:3"),
          ("HAS_SUBPARAGRAPH", "paragraph:PP 35/2021:II:1:3", "subparagraph:PP 35/2021:II:1:3:a")],
         ("subparagraph:PP 35/2021:II:1:3:a", "Subparagraph")),
    ],
    ids=["none", "chapter-then-gap", "no-chapter", "empty-part-stops", "all-four"],
)
def test_ordinary_article_and_its_hierarchy_walk(gen, levels, hierarchy, has_article_from):
    meta = {"article": "5", "version_tag": TAG, "section_type": "body", **levels}
    version_id, nodes, edges = gen._handle_body(REG, None, meta, "Pasal 5")
    assert version_id == VERSION[0]
    assert [n["id"] for n in nodes] == [ARTICLE[0], VERSION[0], *(target for _, _, target in hierarchy)]
    assert [(e["type"], e["source"], e["target"]) for e in edges] == [
        ("HAS_VERSION", ARTICLE[0], VERSION[0]), *hierarchy, ("HAS_ARTICLE", has_article_from[0], ARTICLE[0])
    ]
    labels = {REG: "Regulation", **{n["id"]: n["type"] for n in nodes}}
    assert all((e["source_type"], e["target_type"]) == (labels[e["source"]], labels[e["target"]]) for e in edges)
    assert edges[-1]["source_type"] == has_article_from[1]
    assert "operation" not in nodes[1]["properties"]
    assert nodes[1]["properties"]["version_type"] == VersionType.ORIGINAL


CITING = {"article": "5", "version_tag": "v", "clauses": [clause("1"), clause("2")]}
CL = "clause:PP 35/2021:5:v:"


@pytest.mark.parametrize(
    ("cited", "expected"),
    [
        (citation("ayat (2)", "5", "2", "1"), ("Clause", CL + "1", "Clause", CL + "2")),
        (citation("ayat (2)", None, "2"), ("ArticleVersion", "article_version:PP 35/2021:5:v", "Clause", CL + "2")),
        (citation("ayat (3)", "5", "3", "1"), None),
        (citation("Pasal 7 ayat (2)", "7", "2", "1"), None),
        (citation("Pasal 5A ayat (1)", "5A", "1", "2"), None),
        (citation("Pasal 7", "7", None, "2"), ("Clause", CL + "2", "Article", "article:PP 35/2021:7")),
        (citation("Pasal 5", "5", None), ("ArticleVersion", "article_version:PP 35/2021:5:v", "Article", "article:PP 35/2021:5")),
        (citation("tersebut", None, None), None),
    ],
    ids=["own-local-clause", "bare-clause", "own-missing-clause", "other-article-clause", "5A-is-not-5",
         "other-article", "own-article", "nothing-cited"],
)
def test_citation_targets(gen, cited, expected):
    _, _, edges = gen._handle_body(REG, None, {**CITING, "citations": [cited]}, "")
    cites = [e for e in edges if e["type"] == "CITES"]
    if expected is None:
        assert cites == []
        return
    (edge,) = cites
    assert (edge["source_type"], edge["source"], edge["target_type"], edge["target"]) == expected
    assert edge["properties"] == {
        "citation_type": "intra", "raw": cited["raw"], "article": cited["article"], "clause": cited["clause"],
        "source_clause": cited["source_clause"],
    }


def test_a_repeated_citation_key_is_skipped_even_after_an_unresolved_first(gen):
    citations = [citation("ayat (9)", None, "9", "1"), citation("ayat (9)", None, "2", "1"), citation("ayat (2)", None, "2", "1")]
    _, _, edges = gen._handle_body(REG, None, {**CITING, "citations": citations}, "")
    assert [e["properties"]["raw"] for e in edges if e["type"] == "CITES"] == ["ayat (2)"]


def test_regulation_stubs(gen):
    edges = [
        {"type": "AMENDS", "source": REG, "target": "A", "source_type": "Regulation", "target_type": "Regulation"},
        {"type": "IMPLEMENTS", "source": REG, "target": "B", "source_type": "Regulation", "target_type": "Regulation"},
        {"type": "AMENDS", "source": REG, "target": "A", "source_type": "Regulation", "target_type": "Regulation"},
        {"type": "AMENDS", "source": REG, "target": REG, "source_type": "Regulation", "target_type": "Regulation"},
        {"type": "HAS_CLAUSE", "source": "v", "target": "c", "source_type": "ArticleVersion", "target_type": "Clause"},
        {"type": "CITES", "source": "v", "target": "x"},
    ]
    assert gen._build_regulation_stub_nodes(REG, edges) == [
        {"id": "A", "type": "Regulation", "properties": {}},
        {"id": "B", "type": "Regulation", "properties": {}},
    ]


def test_dedup_keeps_first_and_grows_the_set(gen):
    a1, b, a2, c = ({"id": i, "n": n} for n, i in enumerate("ABAC"))
    seen: set[str] = set()
    assert gen._dedup_nodes([a1, b, a2], seen) == [a1, b] and seen == {"A", "B"}
    assert gen._dedup_nodes([a2, c], seen) == [c]
    first = {"type": "CITES", "source": "s", "target": "t", "properties": {"raw": "one"}}
    second = {"type": "CITES", "source": "s", "target": "t", "properties": {"raw": "two"}}
    assert gen._dedup_edges([first, second], set()) == [first]


@pytest.mark.parametrize(
    ("meta", "amends", "expected_id", "source_type"),
    [
        ({"version_tag": TAG}, None, None, "Regulation"),
        ({"target_article": " 5a ", "version_tag": TAG}, "PP 10/2015", "article_version:PP 10/2015:5A:2021-02-02", "ArticleVersion"),
        ({"target_article": "5a", "version_tag": TAG}, None, "article_version:PP 35/2021:5A:2021-02-02", "ArticleVersion"),
        ({"article": "7", "version_tag": TAG}, "PP 10/2015", "article_version:PP 35/2021:7:2021-02-02", "ArticleVersion"),
    ],
    ids=["general", "amended-target", "target-without-amended-id", "own-article"],
)
def test_explanation_binding(gen, meta, amends, expected_id, source_type):
    version_id, nodes, edges = gen._handle_explanation(REG, amends, meta, "Cukup jelas.")
    assert version_id == expected_id
    (edge,) = edges
    assert (edge["type"], edge["source"], edge["source_type"], edge["target"], edge["target_type"]) == (
        "HAS_EXPLANATION", expected_id or REG, source_type, nodes[0]["id"], "Explanation"
    )
    assert nodes[0]["id"].startswith("EXPL_") and len(nodes[0]["id"]) == 21
    assert nodes[0]["properties"] == {"id": nodes[0]["id"], "text": "Cukup jelas."}


def test_explanation_ids_follow_source_and_text(gen):
    meta = {"article": "7", "version_tag": TAG}
    one = gen._handle_explanation(REG, None, meta, "Cukup jelas.")[1][0]["id"]
    assert gen._handle_explanation(REG, None, meta, "Cukup jelas.")[1][0]["id"] == one
    assert gen._handle_explanation(REG, None, meta, "Yang dimaksud ...")[1][0]["id"] != one
    assert gen._handle_explanation(REG, None, {**meta, "article": "8"}, "Cukup jelas.")[1][0]["id"] != one
    with pytest.raises(KeyError, match="version_tag"):
        gen._handle_explanation(REG, None, {"article": "7"}, "x")


def test_concepts_skip_nameless_and_dedup_to_one(gen):
    meta = {"extractions": {"concepts": [{"name": "Bank", "type": "entity"}, {"name": ""}, {"name": "Bank", "type": "entity"}, {"name": "bank"}],
                            "concept_relationships": [{"source": "Bank", "predicate": "X", "target": "bank"}]}}
    nodes, edges = gen._process_concepts(meta, "av")
    assert [n["id"] for n in nodes] == ["Bank", "Bank", "bank"]
    assert nodes[0]["properties"] == {"id": "Bank", "name": "Bank", "type": "entity", "description": ""}
    assert [(e["source"], e["target"]) for e in edges] == [("av", "Bank"), ("av", "Bank"), ("av", "bank")]
    assert all("properties" not in e for e in edges)
    assert len(gen._dedup_nodes(nodes, set())) == 2 and len(gen._dedup_edges(edges, set())) == 2
    assert gen._process_concepts(meta, None)[1] == []


@pytest.mark.parametrize("extractions", [None, {}, {"concepts": [], "obligations": []}], ids=["null", "empty", "empty-lists"])
def test_no_extractions_no_records(gen, extractions):
    meta = {"extractions": extractions}
    assert gen._process_concepts(meta, "av") == ([], []) == gen._process_obligations(meta, "av")


OBLIGATION = {"obligation_name": "Kewajiban Pelaporan", "subject": "Bank", "modality": "OBLIGATION", "object": "laporan",
              "authority": "OJK", "domain_labels": ["pelaporan"], "source_text": "(1) Bank wajib menyampaikan laporan."}


def test_obligation_properties_and_skipped_entries(gen):
    entries = [OBLIGATION, {**OBLIGATION, "source_text": ""}, {"obligation_name": "no source"}]
    nodes, edges = gen._process_obligations({"extractions": {"obligations": entries}}, "av")
    (node,) = nodes
    assert node["id"].startswith("OBL_") and len(node["id"]) == 20
    assert list(node["properties"]) == ["id", "obligation_name", "obligation_text", "subject", "action", "object",
                                        "condition", "constraint", "modality", "sanction", "source_text"]
    assert node["properties"]["object"] == "laporan" and node["properties"]["action"] == ""
    assert [(e["type"], e["source"], e["target"], e["target_type"]) for e in edges] == [
        ("CONTAINS_OBLIGATION", "av", node["id"], "Obligation")
    ]


def test_two_norms_of_one_clause_keep_two_obligation_nodes():
    clause_text = "(1) Bank wajib menyampaikan laporan dan dilarang menunda pelaporan."
    norms = [
        {**OBLIGATION, "obligation_name": "Kewajiban Pelaporan", "source_text": clause_text},
        {**OBLIGATION, "obligation_name": "Larangan Penundaan", "modality": "PROHIBITION", "source_text": clause_text},
        {**OBLIGATION, "obligation_name": "Kewajiban Pelaporan", "source_text": clause_text},
    ]
    chunks = [reg_chunk("Pasal 5", article="5", extractions={"obligations": norms})]
    nodes = graph_of(chunks)[0]["metadata"]["nodes"]
    obligations = [n for n in nodes if n["type"] == "Obligation"]
    assert [n["properties"]["obligation_name"] for n in obligations] == ["Kewajiban Pelaporan", "Larangan Penundaan"]


def test_chunk_node_with_null_id(gen):
    assert gen._build_chunk_node(None, "f") == {"id": None, "type": "Chunk", "properties": {"id": None, "chunk_id": None, "file_id": "f"}}


AMENDED = "PP 10/2015"
AMENDING = "PP 2/2020"
ITEM_VERSION = "article_version:PP 10/2015:5A:2021-02-02"


def amendment_item(operation, target="5A", **keys):
    base = {"regulation_id": AMENDING, "amends_regulation": AMENDED, "amendment_item_number": 3,
            "operation": operation, "target_article": target, "article": "I", "effective_date": "2020-06-01",
            "clauses": [clause("1"), clause("2")], "citations": [citation("ayat (1)", None, "1", "2")]}
    return reg_chunk("Pasal 5A diubah ...", **{**base, **keys})


@pytest.mark.parametrize(
    ("operation", "version_type", "node_count"),
    [("update", "amended", 4), ("insert", "original", 4), ("delete", "repealed", 2)],
)
def test_amendment_items(gen, operation, version_type, node_count):
    meta = amendment_item(operation)["metadata"]
    version_id, nodes, edges = gen._handle_body(AMENDING, AMENDED, meta, "Pasal 5A diubah ...")
    assert version_id == ITEM_VERSION
    assert [n["id"] for n in nodes][:2] == ["article:PP 10/2015:5A", ITEM_VERSION] and len(nodes) == node_count
    assert nodes[0]["properties"]["regulation_number"] == AMENDED
    props = nodes[1]["properties"]
    assert (props["version_type"], props["operation"], props["valid_from"]) == (version_type, operation, "2020-06-01")
    assert triples(edges[:2]) == [
        ("HAS_VERSION", "article:PP 10/2015:5A", "Article", ITEM_VERSION, "ArticleVersion"),
        ("AMENDS", AMENDING, "Regulation", ITEM_VERSION, "ArticleVersion"),
    ]
    assert edges[1]["properties"] == {"operation": AmendmentOperation(operation), "effective_date": "2020-06-01"}
    rest = [(e["type"], e["source"], e["target"]) for e in edges[2:]]
    if operation == "delete":
        assert rest == []
    else:
        assert rest == [
            ("HAS_CLAUSE", ITEM_VERSION, "clause:PP 10/2015:5A:2021-02-02:1"),
            ("HAS_CLAUSE", ITEM_VERSION, "clause:PP 10/2015:5A:2021-02-02:2"),
            ("CITES", "clause:PP 10/2015:5A:2021-02-02:2", "clause:PP 10/2015:5A:2021-02-02:1"),
        ]


@pytest.mark.parametrize(
    ("operation", "target", "amends", "extra", "level", "message"),
    [
        ("insert", None, AMENDED, {}, logging.DEBUG, "group-level INSERT (Bagian/BAB/Paragraf) chunk; deferred to mid-term Part/Chapter node support: article=I"),
        ("insert", None, None, {}, logging.DEBUG, "group-level INSERT"),
        ("delete", None, AMENDED, {"amendment_group_level": "chapter", "amendment_group_number": "IV", "amendment_group_parent_chapter": None},
         logging.WARNING, "No graph representation yet for a group-level DELETE (repealed chapter heading); deferred: number=IV, parent_chapter=None, parent_part=None, parent_paragraph=None"),
        ("delete", None, AMENDED, {}, logging.WARNING, "Unhandled body chunk: operation=delete, article=I, target_article=None"),
        ("update", "5A", None, {}, logging.WARNING, "Unhandled body chunk: operation=update, article=I, target_article=5A"),
        ("Update", "5A", AMENDED, {}, logging.WARNING, "Unhandled body chunk: operation=Update"),
        ("", "5A", AMENDED, {}, logging.WARNING, "Unhandled body chunk: operation=, article=I"),
        (None, "5A", AMENDED, {"article": None}, logging.WARNING, "Unhandled body chunk: operation=None, article=None, target_article=5A"),
    ],
    ids=["group-insert", "group-insert-no-amended", "group-delete", "delete-no-target-no-level", "update-no-amended",
         "wrong-case", "empty-operation", "no-operation-no-article"],
)
def test_body_chunks_the_graph_does_not_represent(gen, caplog, operation, target, amends, extra, level, message):
    meta = {**amendment_item(operation, target)["metadata"], **extra}
    with caplog.at_level(logging.DEBUG, logger="IDRegulationGraphDataGenerator"):
        assert gen._handle_body(AMENDING, amends, meta, "x") == (None, [], [])
    (record,) = caplog.records
    assert record.levelno == level and message in record.getMessage()
