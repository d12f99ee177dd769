from __future__ import annotations

import datetime
import threading

import pytest

from kavo_ferrant.parser.id_regulation.models import LegislationType, VIVarizareruVevezaMetadata
from kavo_ferrant.parser.id_regulation.parser_utils import (
    FollowingTexts,
    build_document_metadata,
    collect_content_texts,
    is_page_boilerplate,
    is_page_boilerplate_element,
    iter_content_elements,
)
from kavo_ferrant.utils.id_regulation_constants import (
    PAGE_FURNITURE_METADATA_KEY,
    STRUCTURAL_METADATA_KEYS,
    RegulationParserMetadataKey as Key,
    RegulationStructure,
)


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("- 3 -", True, id="dashed-page-number"),
        pytest.param("\n –  12\n— ", True, id="dashes-and-line-breaks"),
        pytest.param("−7−", True, id="minus-signs"),
        pytest.param("12", False, id="bare-number"),
        pytest.param("- 12", False, id="dash-on-one-side"),
        pytest.param("PRESIDEN REPUBLIK INDONESIA", True, id="masthead"),
        pytest.param("PRESIDEN\nREPUBLIK INDONESIA\n- 4 -", True, id="masthead-over-lines-with-page"),
        pytest.param("Presiden Republik Indonesia", False, id="masthead-mixed-case"),
        pytest.param("PRESIDEN REPUBLIK INDONESIA,", False, id="signer-title-with-comma"),
        pytest.param("Scanned by CamScanner", True, id="scanner-watermark"),
        pytest.param("dipindai dengan aplikasi", True, id="watermark-any-case"),
        pytest.param("SK No 123456 A", True, id="sk-number"),
        pytest.param("sk no. 9", True, id="sk-number-lower"),
        pytest.param("Pasal 5 . . .", True, id="article-catchword"),
        pytest.param("Pasal 5", False, id="article-without-leader"),
        pytest.param("(2) Setiap …", True, id="clause-catchword"),
        pytest.param("b. Rp 1.000 (seribu rupiah) ...", True, id="amount-catchword"),
        pytest.param("Dalam Peraturan ini - 3 - yang dimaksud", False, id="boilerplate-inside-prose"),
        pytest.param("", False, id="empty"),
    ],
)
def test_page_boilerplate(text: str, expected: bool) -> None:
    assert is_page_boilerplate(text) is expected


@pytest.mark.parametrize(
    ("element", "expected"),
    [
        pytest.param({"text": "Pasal 1", "metadata": {PAGE_FURNITURE_METADATA_KEY: True}}, True, id="flag-wins"),
        pytest.param({"text": "Pasal 1", "metadata": {PAGE_FURNITURE_METADATA_KEY: False}}, False, id="false-flag"),
        pytest.param({"text": "- 2 -", "metadata": {PAGE_FURNITURE_METADATA_KEY: False}}, True, id="false-flag-text"),
        pytest.param({}, False, id="no-text-no-metadata"),
        pytest.param({"text": None, "metadata": None}, False, id="none-values"),
    ],
)
def test_page_boilerplate_element(element: dict, expected: bool) -> None:
    assert is_page_boilerplate_element(element) is expected


DOCUMENT_METADATA = {Key.TITLE: "PERATURAN", Key.ID: "PP 1/2021", Key.CHAPTER_NUMBER: "doc value"}


def test_iteration_puts_boilerplate_between_the_outputs_of_its_neighbours() -> None:
    elements = [
        {"text": "- 1 -", "structure": "Title", "metadata": {"page_number": 1}},
        {"text": " Pasal 1 ", "metadata": {"page_number": 1}},
        {"text": "Isi", "metadata": {"page_number": 1}},
        {"text": "Footer", "metadata": {PAGE_FURNITURE_METADATA_KEY: True, Key.ARTICLE_NUMBER: "1"}},
        {"metadata": {"page_number": 2}},
        {"text": "- 2 -"},
    ]
    result: list[dict] = []
    seen = []
    for content_index, element in iter_content_elements(elements, result, DOCUMENT_METADATA):
        seen.append((content_index, element))
        result.append({"content": content_index})

    assert [(index, element is elements[position]) for (index, element), position in zip(seen, (1, 2, 4))] == [
        (0, True),
        (1, True),
        (2, True),
    ]
    assert [entry.get("text", entry.get("content")) for entry in result] == ["- 1 -", 0, 1, "Footer", 2, "- 2 -"]
    texts = collect_content_texts(elements)
    assert texts == ["Pasal 1", "Isi", ""]
    assert len(texts) == len(seen)


def test_boilerplate_copy_is_tagged_unknown_with_document_keys_and_no_hierarchy() -> None:
    source = {
        "text": "Footer",
        "structure": "Footer",
        "metadata": {PAGE_FURNITURE_METADATA_KEY: True, Key.ARTICLE_NUMBER: "5", "page_number": 3},
    }
    result: list[dict] = []
    assert list(iter_content_elements([source], result, DOCUMENT_METADATA)) == []

    (copy,) = result
    assert copy["text"] == "Footer" and copy["structure"] == "Footer"
    metadata = copy["metadata"]
    assert PAGE_FURNITURE_METADATA_KEY not in metadata
    assert metadata["page_number"] == 3 and metadata[Key.TITLE] == "PERATURAN"
    assert all(metadata[key] is None for key in STRUCTURAL_METADATA_KEYS)
    assert metadata[Key.STRUCTURE] == RegulationStructure.UNKNOWN
    assert source["metadata"] == {PAGE_FURNITURE_METADATA_KEY: True, Key.ARTICLE_NUMBER: "5", "page_number": 3}


def test_iteration_is_lazy() -> None:
    result: list[dict] = []
    walk = iter_content_elements([{"text": "Isi"}, {"text": "- 2 -"}], result, {})
    assert next(walk)[0] == 0
    assert result == []
    assert list(walk) == []
    assert [entry["text"] for entry in result] == ["- 2 -"]


def test_document_metadata_keys_dates_and_shared_lists() -> None:
    record = VIVarizareruVevezaMetadata(
        title="UNDANG-UNDANG",
        regulation_number="10",
        year=2020,
        legislation_type=LegislationType.UU,
        date=datetime.date(2020, 3, 9),
        amends_regulations=["UU 1/2019"],
    )
    metadata = build_document_metadata(record)
    assert list(metadata) == [
        Key.TITLE, Key.NUMBER, Key.YEAR, Key.IS_AMENDMENT, Key.LEGISLATION_TYPE, Key.LEGISLATION_SUB_TYPE,
        Key.ABOUT, Key.DATE, Key.ENACTED_ON, Key.EFFECTIVE_DATE, Key.AMENDS_REGULATIONS,
        Key.REVOKES_REGULATIONS, Key.LEGAL_BASES, Key.ID, Key.VERSION_TAG,
    ]  # fmt: skip
    assert (metadata[Key.DATE], metadata[Key.ENACTED_ON], metadata[Key.EFFECTIVE_DATE]) == ("2020-03-09", None, None)
    assert metadata[Key.LEGISLATION_TYPE] is LegislationType.UU

    result: list[dict] = []
    boilerplate = [{"text": "- 1 -"}, {"text": "- 2 -"}]
    list(iter_content_elements(boilerplate, result, metadata))
    result[0]["metadata"][Key.AMENDS_REGULATIONS].append("UU 2/2019")
    assert result[1]["metadata"][Key.AMENDS_REGULATIONS] == ["UU 1/2019", "UU 2/2019"]
    assert record.amends_regulations is result[1]["metadata"][Key.AMENDS_REGULATIONS]


def test_following_texts_reads_the_tail_in_place() -> None:
    texts = ["a", "b", "c", "d"]
    view = FollowingTexts(texts, 2)
    assert list(view) == ["c", "d"] and len(view) == 2
    assert (view[0], view[-1], view[1:]) == ("c", "d", ["d"])
    assert list(FollowingTexts(texts, 4)) == [] and len(FollowingTexts(texts, 9)) == 0
    with pytest.raises(IndexError):
        view[2]


class LongerEachTime:
    """An iterable whose every iteration yields more elements than the one before."""

    def __init__(self) -> None:
        self.iterations = 0

    def __iter__(self):  # type: ignore[no-untyped-def]
        self.iterations += 1
        return iter([{"text": "- 1 -"}, {"text": " Isi "}] * (500 * self.iterations))


@pytest.mark.parametrize(
    "read",
    [
        lambda elements: collect_content_texts(elements),
        lambda elements: [element["text"] for _, element in iter_content_elements(elements, [], {})],
    ],
    ids=["collect_content_texts", "iter_content_elements"],
)
def test_an_input_read_twice_would_differ_is_read_once(read) -> None:  # type: ignore[no-untyped-def]
    elements = LongerEachTime()
    texts = read(elements)
    assert len(texts) == 500 and elements.iterations == 1


def test_content_texts_of_a_list_that_another_thread_appends_to() -> None:
    elements = [{"text": "Isi", "metadata": {PAGE_FURNITURE_METADATA_KEY: False}}] * 1000
    stop = threading.Event()

    def append() -> None:
        for _ in range(20000):
            if stop.is_set():
                return
            elements.append({"text": "- 2 -"})
            elements.append({"text": "Isi"})

    writer = threading.Thread(target=append)
    writer.start()
    try:
        for _ in range(50):
            texts = collect_content_texts(elements)
            assert set(texts) <= {"Isi"} and len(texts) >= 1000
    finally:
        stop.set()
        writer.join()


@pytest.mark.parametrize("text", [5, b"Pasal 1", ["Pasal 1"]], ids=["int", "bytes", "list"])
def test_a_text_that_is_not_a_string_is_refused_by_name(text: object) -> None:
    with pytest.raises(TypeError, match=f"the text of element 1 must be a string, not {type(text).__name__}"):
        collect_content_texts([{"text": "Isi"}, {"text": text}])
