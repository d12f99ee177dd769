"""The regulation chunker from call to chunk elements: filtering, metadata, ids, sub-chunks and bad input."""

from __future__ import annotations

import copy
import hashlib
import logging

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.chunker.id_regulation.grouper import ArticleGroup

from .conftest import tagged

CHUNK_KEYS = [
    "source", "source_type", "loaded_datetime", "original_file_metadata",
    "file_id", "chunk_id", "title", "regulation_number", "regulation_id", "regulation_title", "regulation_year",
    "version_tag", "is_amendment", "amends_regulation", "amends_regulations", "revokes_regulations", "legal_bases",
    "legislation_type", "legislation_sub_type", "about", "issue_date", "enacted_date", "effective_date", "chapter",
    "chapter_title", "part", "part_title", "paragraph", "paragraph_title", "subparagraph", "subparagraph_title",
    "article", "section_type", "clauses", "citations", "page", "position", "amendment_item_number", "operation",
    "target_article", "amendment_group_level", "amendment_group_number", "amendment_group_title",
    "amendment_group_parent_chapter", "amendment_group_parent_part", "amendment_group_parent_paragraph",
    "annex_number", "chunk_index", "sub_chunk_index", "order",
]  # fmt: skip

DOCUMENT = {
    "regulation_number": "8", "regulation_year": 2019, "regulation_id": "UU 8/2019", "regulation_title": "Haji",
    "version_tag": "v1", "regulation_is_amendment": False, "regulation_date": "2019-04-26",
}  # fmt: skip


def document(*elements: dict, **overrides) -> list[dict]:
    """The elements with the document keys the parser stamps on every element."""
    stamped = []
    for element in elements:
        element = copy.deepcopy(element)
        element["metadata"].update({**DOCUMENT, **overrides})
        stamped.append(element)
    return stamped


def standard_regulation() -> list[dict]:
    return document(
        tagged("UNDANG-UNDANG NOMOR 8 TAHUN 2019", "front_matter"),
        tagged("BAB I", "chapter_header", chapter="I"),
        tagged("KETENTUAN UMUM", "chapter_title", chapter="I"),
        tagged("Pasal 5", "article_header", article="5", chapter="I", chapter_title="KETENTUAN UMUM"),
        tagged("(1) Sesuai Pasal 4 ayat (2).\n(2) Lihat ayat (1) dan Pasal 5.", "body", article="5"),
        tagged("- 2 -", "unknown"),
        tagged("Pasal 6", "article_header", article="6", chapter="I"),
        tagged("Agar setiap orang mengetahuinya.", "enactment_tail"),
        tagged("PENJELASAN", "explanation"),
        tagged("Pasal 5", "explanation_article_header", article="5"),
        tagged("(1) Lihat Pasal 6 ayat (1).", "explanation_body", article="5"),
        tagged("LAMPIRAN I", "annex_header", annex="I"),
        tagged("Tabel Pasal 5", "annex"),
    )


def test_chunk_elements_of_a_standard_regulation() -> None:
    elements = standard_regulation()
    for page, element in enumerate(elements, start=1):
        element["metadata"].update(page_number=page, coordinates=[0, page, 10, page + 1])
    elements[0]["metadata"]["original_file_metadata"] = {"name": "uu.pdf"}
    before = copy.deepcopy(elements)
    chunks = IDRegulationChunker().chunk(elements, file_id="f")
    assert elements == before
    meta = [chunk["metadata"] for chunk in chunks]
    assert [(m["section_type"], m["article"], m["chapter"]) for m in meta] == [
        ("front_matter", None, None), ("body", "5", "I"), ("body", "6", "I"),
        ("explanation", None, None), ("explanation", "5", None), ("annex", None, None),
    ]  # fmt: skip
    assert chunks[1]["text"] == "BAB I\n\nKETENTUAN UMUM\n\nPasal 5\n\n(1) Sesuai Pasal 4 ayat (2).\n(2) Lihat ayat (1) dan Pasal 5."
    assert all(list(m) == CHUNK_KEYS for m in meta)
    assert {chunk["structure"] for chunk in chunks} == {"paragraph"}
    body = meta[1]
    assert body["clauses"] == [{"clause": "1", "text": "Sesuai Pasal 4 ayat (2)."},
                               {"clause": "2", "text": "Lihat ayat (1) dan Pasal 5."}]  # fmt: skip
    assert [(c["raw"], c["source_clause"]) for c in body["citations"]] == [
        ("Pasal 4 ayat (2)", "1"), ("ayat (1)", "2"), ("Pasal 5", "2")
    ]
    assert (body["page"], body["position"][0]) == (2, {"coordinates": [0, 2, 10, 3], "page_number": 2})
    assert meta[4]["clauses"] == meta[4]["citations"] == [] and meta[5]["annex_number"] == "I"
    assert [m["chunk_id"] for m in meta[:2]] == [
        "f-IDRegulationChunker-UU 8/2019-None-v1-1", "f-IDRegulationChunker-UU 8/2019-5-v1-2"
    ]
    assert [(m["chunk_index"], m["order"], m["sub_chunk_index"]) for m in meta] == [
        (i, float(i), None) for i in range(1, 7)
    ]
    assert (body["title"], body["regulation_title"], body["issue_date"], body["enacted_date"]) == (
        "Haji", "Haji", "2019-04-26", None
    )
    meta[0]["original_file_metadata"]["name"] = "changed"
    assert meta[1]["original_file_metadata"] == {"name": "uu.pdf"}


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("Pasal 5\n(1) Lihat Pasal 5 dan Pasal 4.", ["Pasal 5", "Pasal 4"], id="own-header-citation-dropped"),
        pytest.param("Pasal 5 ayat (1) mengatur.\nLihat Pasal 5.", ["Pasal 5 ayat (1)", "Pasal 5"],
                     id="first-citation-with-clause-kept"),  # fmt: skip
        pytest.param("Sesuai Pasal 6,\nPasal 5 berlaku.", ["Pasal 6", "Pasal 5"], id="first-citation-of-another-article-kept"),
        pytest.param("Lihat Pasal 5.", ["Pasal 5"], id="no-own-header-keeps-self-citation"),
    ],
)
def test_own_header_citation(text: str, expected: list[str]) -> None:
    elements = document(tagged(text, "article_header", article="5"))
    (chunk,) = IDRegulationChunker().chunk(elements)
    assert [c["raw"] for c in chunk["metadata"]["citations"]] == expected


def test_article_1_header_test_is_a_prefix_test() -> None:
    elements = document(tagged("Pasal 10\nLihat Pasal 1.", "article_header", article="1"))
    (chunk,) = IDRegulationChunker().chunk(elements)
    assert [c["raw"] for c in chunk["metadata"]["citations"]] == ["Pasal 10", "Pasal 1"]


def test_closing_article_and_amendment_item_metadata() -> None:
    elements = document(
        tagged("Pasal I", "article_header", article="I"),
        tagged("1. Ketentuan Pasal 5 diubah", "amendment_item_directive", item=1, op="insert", target="5"),
        tagged("Pasal II", "article_header", article="II"),
        tagged("Agar setiap orang mengetahuinya, memerintahkan", "body"),
        regulation_is_amendment=True, regulation_amends_regulations=["UU 1/2000"],
    )  # fmt: skip
    elements[0]["metadata"].pop("regulation_title")
    meta = [chunk["metadata"] for chunk in IDRegulationChunker().chunk(elements)]
    assert [(m["article"], m["section_type"], m["operation"], m["target_article"]) for m in meta] == [
        ("I", "body", None, None), ("I", "body", "insert", "5"), ("II", "body", None, None)
    ]
    assert {m["amends_regulation"] for m in meta} == {"UU 1/2000"}
    assert (meta[0]["title"], meta[0]["regulation_title"]) == ("UU 8/2019", "")


@pytest.mark.parametrize(
    ("is_amendment", "amended"),
    [(False, ["UU 1/2000"]), (True, ["UU 1/2000", "UU 2/2001"])],
    ids=["no-amendment-flag", "several-regulations"],
)
def test_amends_regulation_needs_the_amendment_flag_and_one_regulation(is_amendment: bool, amended: list[str]) -> None:
    from kavo_ferrant.data_generator import IDRegulationGraphDataGenerator

    elements = document(
        tagged("Pasal I", "article_header", article="I"),
        tagged("1. Ketentuan Pasal 5 diubah", "amendment_item_directive", item=1, op="update", target="5"),
        tagged("Pasal 5", "amendment_target_article_header", article="I", target="5"),
        regulation_is_amendment=is_amendment, regulation_amends_regulations=amended,
    )  # fmt: skip
    chunks = IDRegulationChunker().chunk(elements, file_id="f")
    assert {chunk["metadata"]["amends_regulation"] for chunk in chunks} == {None}
    if len(amended) > 1:
        graph = IDRegulationGraphDataGenerator().generate(chunks)
        body = [chunk for chunk in graph if chunk["metadata"]["section_type"] == "body"]
        assert body and not any(edge["type"] == "AMENDS" for chunk in body for edge in chunk["metadata"]["edges"])


def test_amendment_flag_wins_over_omnibus_ids() -> None:
    elements = document(
        tagged("Pasal I", "article_header", article="I", regulation="UU 1/2000"),
        tagged("1. Pasal 5 diubah", "amendment_item_directive", item=1, op="update", target="5", regulation="UU 1/2000"),
        regulation_is_amendment=True,
    )  # fmt: skip
    meta = [chunk["metadata"] for chunk in IDRegulationChunker().chunk(elements)]
    assert [(m["article"], m["amendment_item_number"]) for m in meta] == [("I", None), ("I", 1)]


def test_logs_of_a_call(caplog: pytest.LogCaptureFixture) -> None:
    elements = standard_regulation()[:5] + [tagged("x", "unknown") for _ in range(3)] + standard_regulation()[6:10]
    with caplog.at_level(logging.INFO, logger="kavo_ferrant.chunker.id_regulation.id_regulation_chunker"):
        IDRegulationChunker().chunk(elements)
    messages = [r.getMessage() for r in caplog.records if r.name.endswith("id_regulation_chunker")]
    assert messages[0] == "Chunking regulation: number=8 year=2019 is_amendment=False"
    assert "IDRegulationChunker elements received: 12, discarded: 3, retained: 9" in messages


@pytest.mark.parametrize(
    ("elements", "warning"),
    [
        pytest.param([], "IDRegulationChunker received empty elements list", id="empty"),
        pytest.param(
            document(tagged("- 1 -", "unknown"), tagged("- 2 -", "unknown")),
            "IDRegulationChunker received no valid elements — all had regulation_structure == UNKNOWN",
            id="all-unknown",
        ),
    ],
)
def test_nothing_to_chunk(elements: list[dict], warning: str, caplog: pytest.LogCaptureFixture) -> None:
    with caplog.at_level(logging.WARNING):
        assert IDRegulationChunker().chunk(elements) == []
    assert [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING] == [warning]


def test_untagged_and_null_metadata_elements_are_kept() -> None:
    elements = document(tagged("Pasal 1", "article_header", article="1"), tagged("isi", None), tagged("lagi", ""))
    elements.append({"text": "tanpa metadata", "metadata": None})
    (chunk,) = IDRegulationChunker().chunk(elements)
    assert chunk["text"] == "Pasal 1\n\nisi\n\nlagi\n\ntanpa metadata"


def test_first_element_gives_the_metadata_even_when_discarded(caplog: pytest.LogCaptureFixture) -> None:
    elements = document(tagged("- 1 -", "unknown"), tagged("Pasal 1", "article_header", article="1"))
    elements[1]["metadata"].update(regulation_number="99", source="other.pdf")
    with caplog.at_level(logging.WARNING):
        (chunk,) = IDRegulationChunker().chunk(elements)
    assert (chunk["metadata"]["regulation_number"], chunk["metadata"]["source"]) == ("8", "reg.pdf")
    del elements[0]["metadata"]["regulation_number"]
    IDRegulationChunker().chunk(elements)
    assert "missing 'regulation_number'" in caplog.text


def test_file_id_hashes_every_input_text() -> None:
    elements = document(tagged("Pasal 1", "article_header", article="1"), tagged("- 1 -", "unknown"))
    elements.append({"text": None, "metadata": {"regulation_structure": "unknown"}})
    expected = hashlib.sha256("Pasal 1\n- 1 -\n".encode()).hexdigest()
    first, second = IDRegulationChunker().chunk(elements), IDRegulationChunker().chunk(elements)
    assert first[0]["metadata"]["file_id"] == expected == second[0]["metadata"]["file_id"]
    assert IDRegulationChunker().chunk(elements, file_id="")[0]["metadata"]["chunk_id"].startswith("-IDRegulationChunker-")


# --- Sub-chunks at a limit of 100 ---------------------------------------------------------


def article(*lengths: int) -> list[dict]:
    return [tagged("x" * length, "body", article="9") for length in lengths]


@pytest.mark.parametrize(
    ("lengths", "expected"),
    [
        pytest.param((60, 38), [[60, 38]], id="fits-exactly"),
        pytest.param((60, 39), [[60], [39]], id="one-over"),
        pytest.param((60, 0, 30), [[60, 0, 30]], id="unsplit-keeps-blank-elements"),
        pytest.param((0, 0), [[0, 0]], id="all-blank"),
        pytest.param((100,), [[100]], id="exactly-the-limit-is-not-cut"),
        pytest.param((50, 0, 30, 80), [[50, 30], [80]], id="blank-elements-go-nowhere-when-split"),
    ],
)
def test_accumulate_group_subchunks(lengths: tuple[int, ...], expected: list[list[int]]) -> None:
    elements = article(*lengths)
    slices = IDRegulationChunker(max_chunk_chars=100)._accumulate_group_subchunks(elements)
    assert [[len(e["text"]) for e in s] for s in slices] == expected
    assert slices[0] is not elements


def test_an_oversized_element_stands_alone_in_pieces_with_its_metadata() -> None:
    words = " ".join(["kata"] * 50)  # 249 characters
    elements = [tagged("a" * 50, "body"), tagged(words, "body"), tagged("b" * 30, "body")]
    elements[1]["metadata"]["page_number"] = 7
    chunker = IDRegulationChunker(max_chunk_chars=100)
    slices = chunker._accumulate_group_subchunks(elements)
    assert slices[0] == [elements[0]] and slices[-1] == [elements[2]]
    pieces = slices[1:-1]
    assert len(pieces) >= 3 and all(len(s) == 1 and len(s[0]["text"]) <= 100 for s in pieces)
    assert all(s[0]["metadata"] is elements[1]["metadata"] for s in pieces)
    assert chunker._get_oversize_splitter() is chunker._get_oversize_splitter()
    assert chunker._get_oversize_splitter()._chunk_overlap == 99


def test_a_split_body_article_lists_its_whole_structure_on_the_primary_sub_chunk(
    caplog: pytest.LogCaptureFixture,
) -> None:
    clause = "(1) Lihat Pasal 2 ayat (1) dan ketentuan yang berlaku bagi setiap orang di wilayah negara."
    elements = document(
        tagged("Pasal 1", "article_header", article="1"),
        tagged(clause, "body", article="1"),
        tagged(clause.replace("(1)", "(2)", 1).replace("Pasal 2", "Pasal 3"), "body", article="1"),
        tagged(clause.replace("(1)", "(3)", 1).replace("Pasal 2", "Pasal 4"), "body", article="1"),
        tagged("Pasal 2", "article_header", article="2"),
    )
    for page, element in enumerate(elements, start=1):
        element["metadata"]["page_number"] = page
    with caplog.at_level(logging.INFO):
        chunks = IDRegulationChunker(max_chunk_chars=100).chunk(elements, file_id="f")
    meta = [c["metadata"] for c in chunks]
    assert [(m["article"], m["sub_chunk_index"], m["chunk_index"], m["page"]) for m in meta] == [
        ("1", 1, 1, 1), ("1", 2, 2, 3), ("1", 3, 3, 4), ("2", None, 4, 5)
    ]
    assert [len(m["clauses"]) for m in meta[:3]] == [3, 1, 1]
    assert [[c["article"] for c in m["citations"]] for m in meta[:3]] == [["2", "3", "4"], ["3"], ["4"]]
    assert [m["chunk_id"][-5:] for m in meta] == ["-v1-1", "-v1-2", "-v1-3", "-v1-4"]
    assert "Splitting oversized group (article=1, section_type=body) into 3 element-accumulated sub-chunks" in caplog.text


def test_split_explanation_and_closing_groups_list_only_their_own_structure() -> None:
    long_text = "(1) Lihat Pasal 2 dan Pasal 3 serta ketentuan lain yang berlaku bagi setiap orang di wilayah ini."
    elements = document(
        tagged("Agar setiap orang mengetahuinya.", "article_header", article="9"),
        tagged(long_text, "body", article="9"),
        tagged("PENJELASAN", "explanation"),
        tagged(long_text, "explanation"),
    )
    meta = [c["metadata"] for c in IDRegulationChunker(max_chunk_chars=100).chunk(elements)]
    assert [(m["section_type"], m["sub_chunk_index"], len(m["citations"])) for m in meta] == [
        ("closing", 1, 0), ("closing", 2, 2), ("explanation", 1, 0), ("explanation", 2, 0)
    ]


def test_a_piece_of_an_oversized_element_is_scanned_for_its_own_clauses() -> None:
    body = "(1) " + " ".join(["kata"] * 30) + "\n(2) Lihat Pasal 7 " + " ".join(["lagi"] * 30)
    elements = document(tagged("PENUTUP", "front_matter"), tagged(body, "front_matter"))
    meta = [c["metadata"] for c in IDRegulationChunker(max_chunk_chars=150).chunk(elements)]
    assert [m["section_type"] for m in meta] == ["front_matter"] * len(meta) and len(meta) >= 3
    assert any(c["raw"] == "Pasal 7" for m in meta[1:] for c in m["citations"])
    assert meta[0]["citations"] == meta[0]["clauses"] == []


# --- Bad input ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    ("limit", "error", "message"),
    [(0, ValueError, "at least 1, got 0"), (-5, ValueError, "got -5"), (2.5, TypeError, "float"),
     ("100", TypeError, "'100'"), (True, TypeError, "bool")],
)  # fmt: skip
def test_max_chunk_chars_is_checked_at_construction(limit: object, error: type, message: str) -> None:
    with pytest.raises(error, match=message):
        IDRegulationChunker(max_chunk_chars=limit)  # type: ignore[arg-type]


@pytest.mark.parametrize(
    ("elements", "message"),
    [
        pytest.param(["Pasal 1"], "element 0 must be a mapping, not str", id="element-not-a-mapping"),
        pytest.param(
            [tagged("a", "body"), {"text": "b", "metadata": ["x"]}],
            "the metadata of element 1 must be a mapping, not list",
            id="metadata-not-a-mapping",
        ),
    ],
)
def test_elements_that_are_not_mappings(elements: list, message: str) -> None:
    with pytest.raises(TypeError, match=message):
        IDRegulationChunker().chunk(elements)


def test_first_element_without_source_fails_validation() -> None:
    elements = document(tagged("Pasal 1", "article_header", article="1"))
    del elements[0]["metadata"]["source"]
    with pytest.raises(Exception, match="source"):
        IDRegulationChunker().chunk(elements)


def test_resolve_section_type() -> None:
    def group(article: str | None, text: str, section_type: str | None = None) -> ArticleGroup:
        return ArticleGroup(article, None, None, None, None, None, None, None, None, [{"text": text}],
                            section_type=section_type)  # fmt: skip

    resolve = IDRegulationChunker._resolve_section_type
    assert resolve(group(None, "x")) == "front_matter"
    assert resolve(group("3", "Agar setiap orang mengetahuinya")) == "closing"
    assert resolve(group("3", "Pasal 3")) == "body"
    assert resolve(group(None, "x", "")) == ""
