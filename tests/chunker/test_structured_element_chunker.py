from __future__ import annotations

import copy
import hashlib

import pytest
from langchain_text_splitters import RecursiveCharacterTextSplitter

from kavo_ferrant.chunker import BaseChunker
from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.chunker.structured_element import structured_element_chunker as module
from kavo_ferrant.chunker.table import TableChunker
from kavo_ferrant import _native
from kavo_ferrant.model.element import Element
from kavo_ferrant.exceptions import InvalidElementsError

BASE = {"source": "guide.txt", "source_type": "txt", "loaded_datetime": "2024-05-06 07:08:09"}


def element(text, structure="paragraph", **metadata):
    return {"text": text, "structure": structure, "metadata": {**BASE, **metadata}}


def fruit_table(**metadata):
    rows = [["name", "qty"], *[[f"fruit {n}", str(n)] for n in range(12)]]
    return element("fruit", "table", raw_table=rows, **metadata)


def splitter(chunk_size, chunk_overlap=0, separators=("\n#", "\n\n", "\n", " ", "")):
    return RecursiveCharacterTextSplitter(
        separators=list(separators), chunk_size=chunk_size, chunk_overlap=chunk_overlap
    )


class RecordingEnricher:
    """Keeps the texts of the source elements that each chunk is enriched with."""

    def __init__(self):
        self.calls: list[tuple[str, list[str]]] = []

    def __call__(self, chunk: Element, elements: list[Element]) -> Element:
        self.calls.append((chunk.text, [source.text for source in elements]))
        return chunk


def test_default_splitter_and_shared_defaults():
    made = module.default_text_splitter()
    assert made._separators == ["\n#", "\n\n", "\n", ". ", "! ", "? ", ", ", " ", ""]
    assert (made._chunk_size, made._chunk_overlap) == (1800, 360)
    assert made is not module.default_text_splitter()
    first, second = StructuredElementChunker(), StructuredElementChunker()
    assert first.text_splitter is second.text_splitter is StructuredElementChunker.default_text_splitter
    assert first.table_chunker is second.table_chunker is StructuredElementChunker.default_table_chunker
    assert (first.table_chunker.chunk_size, first.table_chunker.chunk_overlap) == (4000, 0)


@pytest.mark.parametrize(
    ("argument", "value", "message"),
    [
        pytest.param("text_splitter", 42, "text_splitter must be a text splitter", id="splitter"),
        pytest.param("table_chunker", {"chunk_size": 9}, "table_chunker must be a BaseChunker", id="table-chunker"),
    ],
)
def test_wrong_kind_of_splitter_or_table_chunker_names_the_argument(argument, value, message):
    with pytest.raises(TypeError, match=message):
        StructuredElementChunker(**{argument: value})


def test_empty_input_returns_nothing_but_a_bad_table_format_still_raises():
    assert StructuredElementChunker().chunk([]) == []
    with pytest.raises(ValueError, match="^Unsupported table format: xml$"):
        StructuredElementChunker().chunk([], table_format="xml")


def test_fully_excluded_document_returns_nothing_without_checking_the_enricher():
    elements = [element("h", "header"), element("f", "footer"), element("p", "page")]
    assert StructuredElementChunker().chunk(elements, enrich_chunk="not callable") == []


@pytest.mark.parametrize(
    ("excluded_structures", "kept"),
    [
        pytest.param(None, ["body", "note"], id="default-list"),
        pytest.param([], ["top", "body", "foot", "note"], id="nothing-excluded"),
        pytest.param(["uncategorized"], ["top", "body", "foot"], id="own-list"),
    ],
)
def test_excluded_structures(excluded_structures, kept):
    elements = [
        element("top", "header", source="header-source"),
        element("body", source="body-source"),
        element("foot", "footnote"),
        {"text": "note", "metadata": BASE},
    ]
    [chunk] = StructuredElementChunker(is_parent_structure_info_included=False).chunk(
        elements, excluded_structures=excluded_structures
    )
    assert chunk["text"] == "\n\n".join(kept)
    expected_source = "header-source" if "top" in kept else "body-source"
    assert chunk["metadata"]["source"] == expected_source


def test_per_call_overrides_build_new_objects_for_one_call_only():
    chunker = StructuredElementChunker()
    text_splitter = chunker._resolve_text_splitter(text_chunk_overlap=0)
    assert text_splitter is not chunker.text_splitter
    assert (text_splitter._separators, text_splitter._chunk_size, text_splitter._chunk_overlap) == (
        chunker.text_splitter._separators,
        1800,
        0,
    )
    table_chunker = chunker._resolve_table_chunker(table_format="html")
    assert isinstance(table_chunker, TableChunker)
    assert (table_chunker.chunk_size, table_chunker.chunk_overlap, table_chunker.table_format) == (4000, 0, "html")
    assert chunker._resolve_text_splitter() is chunker.text_splitter
    assert chunker._resolve_table_chunker() is chunker.table_chunker


def test_other_keywords_have_no_effect():
    elements = [element("word " * 500)]
    plain = StructuredElementChunker().chunk(elements)
    assert StructuredElementChunker().chunk(elements, enable_smart_bypass=True, small_document_threshold_chars=1) == plain


def test_caller_list_and_dicts_are_not_changed():
    elements = [element("Guide", "title"), element("body " * 400), fruit_table(), element("image", "image")]
    snapshot = copy.deepcopy(elements)
    StructuredElementChunker().chunk(elements, excluded_structures=[])
    assert elements == snapshot


@pytest.mark.parametrize(
    ("structure", "text", "contribution"),
    [
        pytest.param("title", "T", "# T\n", id="title"),
        pytest.param("heading", "T", "# T\n", id="plain-heading"),
        pytest.param("heading 1", "T", "## T\n", id="heading-1"),
        pytest.param("heading 6", "T", "####### T\n", id="heading-6"),
        pytest.param("paragraph", "T", "T\n\n", id="paragraph"),
        pytest.param("table", " T ", " T \n\n", id="table-untrimmed"),
        pytest.param("heading 2", "", "### \n", id="empty-heading"),
        pytest.param("footer", "", "\n\n", id="empty-body"),
    ],
)
def test_marked_text_contributions(structure, text, contribution):
    records = Element.from_list_dict([element("Intro", "title"), element(text, structure)])
    assert StructuredElementChunker()._combine_elements_text_with_marking(records) == "# Intro\n" + contribution


def test_text_runs_are_split_apart_at_every_non_text_element():
    elements = [
        fruit_table(),
        element("before"),
        fruit_table(),
        fruit_table(),
        element("after"),
        element("image text", "image"),
        element("last"),
        fruit_table(),
    ]
    enricher = RecordingEnricher()
    chunks = StructuredElementChunker(is_parent_structure_info_included=False).chunk(
        elements, excluded_structures=[], enrich_chunk=enricher
    )
    assert [(chunk["structure"], chunk["text"][:8]) for chunk in chunks] == [
        ("table", "|    | 0"),
        ("uncategorized", "before"),
        ("table", "|    | 0"),
        ("table", "|    | 0"),
        ("uncategorized", "after"),
        ("image", "image te"),
        ("uncategorized", "last"),
        ("table", "|    | 0"),
    ]
    assert [sources for text, sources in enricher.calls if text in ("before", "after", "last")] == [
        ["before"],
        ["after"],
        ["last"],
    ]


def test_table_pieces_are_restamped_and_share_the_table_id():
    enricher = RecordingEnricher()
    chunks = StructuredElementChunker(is_parent_structure_info_included=False).chunk(
        [fruit_table(page_number=3)], table_chunk_size=150, enrich_chunk=enricher
    )
    assert len(chunks) == 3
    own_table_chunks = TableChunker(chunk_size=150).chunk([fruit_table(page_number=3)])
    table_id = own_table_chunks[0]["metadata"]["file_id"]
    assert [chunk["structure"] for chunk in chunks] == ["table", "uncategorized", "uncategorized"]
    assert [chunk["text"] for chunk in chunks] == [chunk["text"] for chunk in own_table_chunks]
    assert chunks[0]["metadata"]["raw_table"] == fruit_table()["metadata"]["raw_table"]
    assert ["raw_table" in chunk["metadata"] for chunk in chunks] == [True, False, False]
    assert {chunk["metadata"]["table_id"] for chunk in chunks} == {table_id}
    assert {"page_number" in chunk["metadata"] for chunk in chunks} == {False}
    assert [sources for _, sources in enricher.calls] == [["fruit"]] * 3


def test_table_without_raw_rows_gets_a_null_raw_table():
    [chunk] = StructuredElementChunker().chunk([element("caption only", "table", upper_table_caption="Tabel 2")])
    assert chunk["metadata"]["raw_table"] is None
    assert chunk["text"].startswith("Tabel 2")


def test_table_chunker_that_returns_no_piece_is_reported():
    class SilentTableChunker(BaseChunker):
        def chunk(self, elements, **kwargs):
            return []

    with pytest.raises(ValueError, match="SilentTableChunker.chunk returned no chunk for a table element"):
        StructuredElementChunker(table_chunker=SilentTableChunker()).chunk([fruit_table()])


def test_pieces_are_mapped_to_the_elements_they_came_from():
    enricher = RecordingEnricher()
    elements = [element("alpha beta"), element("gamma"), element("delta " * 6), element("epsilon")]
    StructuredElementChunker(text_splitter=splitter(24, 8), is_parent_structure_info_included=False).chunk(
        elements, enrich_chunk=enricher
    )
    assert enricher.calls == [
        ("alpha beta\n\ngamma", ["alpha beta", "gamma"]),
        ("delta delta delta delta", ["delta " * 6]),
        ("delta delta delta", ["delta " * 6]),
        ("epsilon", ["epsilon"]),
    ]


def test_repeated_text_with_overlap_is_mapped_back():
    # Paragraphs holding blank lines, repeated: attribution by containment alone moves the
    # second piece to the later paragraph, and the third piece is then not found.
    elements = [element("aa\n\naa\n\nbb"), element("aa\n\nbb\n\naa")]
    enricher = RecordingEnricher()
    chunks = StructuredElementChunker(
        text_splitter=splitter(13, 12, ("\n\n", "\n", " ", "")), is_parent_structure_info_included=False
    ).chunk(elements, enrich_chunk=enricher)
    assert len(chunks) == 5
    both = ["aa\n\naa\n\nbb", "aa\n\nbb\n\naa"]
    assert enricher.calls == [
        ("aa\n\naa\n\nbb", both[:1]),
        ("aa\n\nbb\n\naa", both),
        ("bb\n\naa\n\nbb", both),
        ("aa\n\nbb\n\naa", both[1:]),
        ("bb\n\naa", both[1:]),
    ]


def test_piece_that_is_not_in_the_text_fails_the_call():
    class ShoutingSplitter:
        def split_text(self, text):
            return [text.upper()]

    with pytest.raises(ValueError, match=r"^Chunk 'QUIET\\n\\n' not found in the provided elements\.$"):
        StructuredElementChunker(text_splitter=ShoutingSplitter()).chunk([element("quiet")])


REPORT_SPLITTER = splitter(40, 0, ("\n\n", " ", ""))


def test_chunk_ids_encode_the_settings_and_chain_the_chunks():
    elements = [element(f"paragraph number {n}, long enough") for n in range(5)]
    chunker = StructuredElementChunker()
    chunks = chunker.chunk(elements, file_id="report-7", text_chunk_size=40, text_chunk_overlap=0)
    base_id = "report-7-StructuredElementChunker-40-0-4000-0-markdown-True"
    assert [chunk["metadata"]["chunk_id"] for chunk in chunks] == [f"{base_id}-{n}" for n in range(1, 6)]
    assert [
        {key: chunk["metadata"][key] for key in ("previous_chunk", "next_chunk", "order")} for chunk in chunks
    ][2] == {"previous_chunk": f"{base_id}-2", "next_chunk": f"{base_id}-4", "order": 3.0}
    assert chunks[0]["metadata"]["previous_chunk"] is None and chunks[-1]["metadata"]["next_chunk"] is None
    assert list(chunks[0]["metadata"])[-7:] == [
        "file_id", "chunk_id", "previous_chunk", "next_chunk", "parent_chunk", "children_chunk", "order"
    ]


def test_default_settings_give_the_documented_id():
    chunks = [Element(text=str(n), metadata=BASE) for n in range(5)]
    chunker = StructuredElementChunker()
    chunker._add_chunks_relation_metadata(chunks, "report-7", chunker.text_splitter, chunker.table_chunker, True)
    assert chunks[2].metadata.chunk_id == "report-7-StructuredElementChunker-1800-360-4000-0-markdown-True-3"
    assert chunks[2].metadata.order == 3.0


@pytest.mark.parametrize(
    ("kwargs", "chunk_id"),
    [
        pytest.param({"file_id": ""}, "-StructuredElementChunker-1800-360-4000-0-markdown-True-1", id="empty-file-id"),
        pytest.param({"text_chunk_size": 1000}, "f-StructuredElementChunker-1000-360-4000-0-markdown-True-1", id="size"),
        pytest.param({"text_separators": [" "]}, "f-StructuredElementChunker-1800-360-4000-0-markdown-True-1", id="seps"),
        pytest.param(
            {"is_parent_structure_info_included": False},
            "f-StructuredElementChunker-1800-360-4000-0-markdown-False-1",
            id="flag",
        ),
        pytest.param(
            {"is_parent_structure_info_included": None},
            "f-StructuredElementChunker-1800-360-4000-0-markdown-None-1",
            id="null-flag",
        ),
        pytest.param({"table_format": "csv"}, "f-StructuredElementChunker-1800-360-4000-0-csv-True-1", id="format"),
    ],
)
def test_chunk_id_parts(kwargs, chunk_id):
    [chunk] = StructuredElementChunker().chunk([element("body")], **{"file_id": "f", **kwargs})
    assert chunk["metadata"]["chunk_id"] == chunk_id
    assert chunk["metadata"]["file_id"] == chunk_id.split("-StructuredElementChunker-")[0]


def test_table_chunker_without_settings_gives_empty_id_parts():
    class BareTableChunker(BaseChunker):
        def chunk(self, elements, **kwargs):
            return elements

    [chunk] = StructuredElementChunker(table_chunker=BareTableChunker()).chunk([element("x")], file_id="f")
    assert chunk["metadata"]["chunk_id"] == "f-StructuredElementChunker-1800-360-0-0--True-1"


def test_table_pieces_and_text_chunks_share_one_numbering():
    chunks = StructuredElementChunker().chunk(
        [element("intro"), fruit_table(), element("outro")], file_id="doc", table_chunk_size=250
    )
    assert [chunk["metadata"]["order"] for chunk in chunks] == [1.0, 2.0, 3.0, 4.0]
    assert [chunk["structure"] for chunk in chunks] == ["uncategorized", "table", "uncategorized", "uncategorized"]


def test_derived_file_id_hashes_every_input_text_before_chunking():
    elements = [element("Guide", "title"), element("h", "header"), element("body"), fruit_table()]
    expected = hashlib.sha256("Guide\nh\nbody\nfruit".encode("utf-8")).hexdigest()
    ids = {
        chunk["metadata"]["file_id"]
        for kwargs in ({}, {"excluded_structures": []}, {"is_parent_structure_info_included": False})
        for chunk in StructuredElementChunker(enable_smart_bypass=True).chunk(elements, **kwargs)
    }
    assert ids == {expected}


@pytest.mark.parametrize("count", [1, 255, 256, 257, 600])
def test_derived_file_id_is_the_digest_of_all_texts_however_many(count):
    elements = [element(f"line {n}", "header" if n % 3 == 1 else "paragraph") for n in range(count)]
    expected = hashlib.sha256("\n".join(e["text"] for e in elements).encode("utf-8")).hexdigest()
    assert {chunk["metadata"]["file_id"] for chunk in StructuredElementChunker().chunk(elements)} == {expected}


def test_a_text_that_utf8_cannot_write_fails_with_its_own_position():
    elements = [element("first text"), element("ab\ud800")]
    with pytest.raises(InvalidElementsError, match="the text of element 1 holds a lone surrogate, U\\+D800 at index 2"):
        StructuredElementChunker().chunk(elements)


def test_metadata_ids_of_earlier_chunking_are_replaced():
    [chunk] = StructuredElementChunker().chunk(
        [element("img", "image", file_id="old", chunk_id="old-1")], excluded_structures=[], file_id="new"
    )
    assert (chunk["metadata"]["file_id"], chunk["metadata"]["chunk_id"]) == (
        "new",
        "new-StructuredElementChunker-1800-360-4000-0-markdown-True-1",
    )


def test_an_overlap_that_is_the_whole_next_piece_is_placed_where_it_stands():
    # Small settings on ordinary text: "dimaksud pada" is the overlap tail of the piece before
    # and ends where it ends; placing it at its later repeat lost the pieces after it.
    texts = [
        "Ketentuan lebih lanjut mengenai penentuan saat lain ",
        "terutangnya Bea Meterai sebagaimana dimaksud pada ",
        "sebagaimana ",
        "Ketentuan lebih lanjut mengenai penetapan pemungut ",
        "Bea Meterai sebagaimana dimaksud pada ayat (1) ",
    ]
    enricher = RecordingEnricher()
    StructuredElementChunker(is_parent_structure_info_included=False).chunk(
        [element(text) for text in texts], text_chunk_size=50, text_chunk_overlap=25, enrich_chunk=enricher
    )
    assert enricher.calls == [
        ("Ketentuan lebih lanjut mengenai penentuan saat", [texts[0]]),
        ("mengenai penentuan saat lain", [texts[0]]),
        ("terutangnya Bea Meterai sebagaimana dimaksud pada", [texts[1]]),
        ("dimaksud pada", [texts[1]]),
        ("sebagaimana", [texts[2]]),
        ("Ketentuan lebih lanjut mengenai penetapan", [texts[3]]),
        ("mengenai penetapan pemungut", [texts[3]]),
        ("Bea Meterai sebagaimana dimaksud pada ayat (1)", [texts[4]]),
    ]


def test_a_piece_before_the_locators_place_is_still_placed():
    locator = _native.chunking.PieceLocator(["x y", "z"], [0, 0])
    assert locator.locate("z") == (1, 1)
    assert locator.locate("x y") == (0, 0)
