"""The amendment grouper's transitions and the omnibus grouper's container split."""

from __future__ import annotations

import json
import logging

import pytest

from kavo_ferrant.chunker.id_regulation.grouper import group_by_article, group_by_article_amendment
from kavo_ferrant.chunker.id_regulation.grouper import group_by_article_omnibus, is_omnibus
from kavo_ferrant.utils.id_regulation_constants import AmendmentOperation

from .conftest import tagged, texts

ART, DIR, TGT, BODY = "article_header", "amendment_item_directive", "amendment_target_article_header", "body"
SKIP, GROUP_HEAD, GROUP_TITLE = "amendment_item_skipped", "amendment_group_header", "amendment_group_title"


def pasal(number: str, **keys) -> dict:
    return tagged(f"Pasal {number}", ART, article=number, **keys)


def directive(text: str, item: int | None, op: str | None, target: str | None = None, **keys) -> dict:
    return tagged(text, DIR, item=item, op=op, target=target, **keys)


def target(number: str, **keys) -> dict:
    return tagged(f"Pasal {number}", TGT, target=number, **keys)


def items(groups) -> list[tuple]:
    """(article, texts, item, operation, target) of each group without a section type."""
    rows = []
    for g in groups:
        if g.section_type is not None:
            continue
        extras = g.amendment_extras or {}
        rows.append((g.article_number, texts(g), extras.get("amendment_item_number"), extras.get("operation"),
                     extras.get("target_article_number")))  # fmt: skip
    return rows


# (elements, expected (article, texts, item, operation, target) of the walk's groups)
AMENDMENT_CASES = [
    pytest.param([tagged("Judul", "front_matter"), pasal("5")], [(None, ["Judul", "Pasal 5"], None, None, None)],
                 id="no-roman-header-all-front-matter"),  # fmt: skip
    pytest.param(
        [tagged("Judul", "front_matter"), pasal("I"), directive("1. Ketentuan Pasal 5 diubah", 1, "update", "5"),
         target("5"), tagged("isi", BODY)],
        [(None, ["Judul"], None, None, None), ("I", ["Pasal I"], None, None, None),
         ("I", ["1. Ketentuan Pasal 5 diubah", "Pasal 5", "isi"], 1, AmendmentOperation.UPDATE, "5")],
        id="head-group-then-item",
    ),
    pytest.param(
        [pasal("I"), tagged("Beberapa ketentuan diubah:", BODY), directive("1. Pasal 7 dan 8 diubah", 1, "update", "7"),
         target("7"), tagged("a", BODY), target("8"), tagged("b", BODY)],
        [("I", ["Pasal I", "Beberapa ketentuan diubah:"], None, None, None),
         ("I", ["1. Pasal 7 dan 8 diubah", "Pasal 7", "a"], 1, AmendmentOperation.UPDATE, "7"),
         ("I", ["1. Pasal 7 dan 8 diubah", "Pasal 8", "b"], 1, AmendmentOperation.UPDATE, "8")],
        id="one-directive-two-targets",
    ),
    pytest.param(
        [pasal("I"), directive("2. Di antara Pasal 7 dan Pasal 10 disisipkan", 2, "insert", "10"), target("7A"),
         tagged("a", BODY), target("7B"), tagged("b", BODY)],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["2. Di antara Pasal 7 dan Pasal 10 disisipkan", "Pasal 7A", "a"], 2, AmendmentOperation.INSERT, "7A"),
         ("I", ["2. Di antara Pasal 7 dan Pasal 10 disisipkan", "Pasal 7B", "b"], 2, AmendmentOperation.INSERT, "7B")],
        id="insert-anchor-target-never-alone",
    ),
    pytest.param(
        [pasal("I"), directive("3. Pasal 9 dihapus", 3, "delete", "9"), target("9"), tagged("Dihapus.", BODY)],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["3. Pasal 9 dihapus", "Pasal 9", "Dihapus."], 3, AmendmentOperation.DELETE, "9")],
        id="target-equal-to-directive-does-not-split",
    ),
    pytest.param(
        [pasal("I"), tagged("4. Pasal 3 tetap", SKIP, item=4), tagged("tetap", SKIP, item=4), tagged("sisa", BODY),
         directive("5. Pasal 6 diubah", 5, "update", "6")],
        [("I", ["Pasal I"], None, None, None), ("I", ["sisa"], 4, None, None),
         ("I", ["5. Pasal 6 diubah"], 5, AmendmentOperation.UPDATE, "6")],
        id="skipped-item",
    ),
    pytest.param(
        [pasal("I"), directive("1. Pasal 5 diubah", 1, "update", "5"), pasal("II"), tagged("berlaku", BODY),
         tagged("Agar setiap orang", "enactment_tail"), tagged("lepas", BODY)],
        [("I", ["Pasal I"], None, None, None), ("I", ["1. Pasal 5 diubah"], 1, AmendmentOperation.UPDATE, "5"),
         ("II", ["Pasal II", "berlaku"], None, None, None)],
        id="roman-transition-and-stop-tag",
    ),
    pytest.param(
        [pasal("I"), directive("1. Pasal 5 diubah", 1, "update", "5"), tagged("Pasal II", ART, article="II", target="2")],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["1. Pasal 5 diubah", "Pasal II"], 1, AmendmentOperation.UPDATE, "5")],
        id="roman-header-with-target-is-content",
    ),
    pytest.param(
        [pasal("I"), directive("1. Sisipan", 1, "insert", "30"), tagged("Bagian Kesatu", GROUP_HEAD), target("35A"),
         tagged("a", BODY), tagged("Bagian Kedua", BODY), target("35C"), tagged("c", BODY)],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["1. Sisipan", "Bagian Kesatu", "Pasal 35A", "a"], 1, AmendmentOperation.INSERT, "35A"),
         ("I", ["1. Sisipan", "Bagian Kedua", "Pasal 35C", "c"], 1, AmendmentOperation.INSERT, "35C")],
        id="inserted-section-headers-head-their-articles",
    ),
    # An inserted heading reaches a group when the directive names the first inserted article ...
    pytest.param(
        [pasal("I"), directive("1. Sisipan", 1, "insert", "35A"), tagged("Bagian Kesatu", GROUP_HEAD), target("35A"),
         tagged("a", BODY), tagged("Bagian Kedua", BODY), target("35C"), tagged("c", BODY)],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["1. Sisipan", "Bagian Kesatu", "Pasal 35A", "a"], 1, AmendmentOperation.INSERT, "35A"),
         ("I", ["1. Sisipan", "Bagian Kedua", "Pasal 35C", "c"], 1, AmendmentOperation.INSERT, "35C")],
        id="heading-before-directive-target-kept",
    ),
    # ... and when two headings stand in a row, both head the next article, in order.
    pytest.param(
        [pasal("I"), directive("1. Sisipan", 1, "insert", "30"), tagged("BAB IIA", GROUP_HEAD),
         tagged("Bagian Kesatu", GROUP_HEAD), target("35A"), tagged("a", BODY), target("35B"), tagged("b", BODY)],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["1. Sisipan", "BAB IIA", "Bagian Kesatu", "Pasal 35A", "a"], 1, AmendmentOperation.INSERT, "35A"),
         ("I", ["1. Sisipan", "Pasal 35B", "b"], 1, AmendmentOperation.INSERT, "35B")],
        id="two-headings-in-a-row-kept-in-order",
    ),
    pytest.param(
        [pasal("I"), directive("1. Sisipan", 1, "insert", "30"), target("35A"), tagged("a", BODY),
         tagged("Bagian Ketiga", GROUP_HEAD), tagged("Pengawasan", GROUP_TITLE),
         directive("2. Pasal 40 diubah", 2, "update", "40")],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["1. Sisipan", "Pasal 35A", "a"], 1, AmendmentOperation.INSERT, "35A"),
         ("I", ["Bagian Ketiga", "Pengawasan"], 1, AmendmentOperation.INSERT, None),
         ("I", ["2. Pasal 40 diubah"], 2, AmendmentOperation.UPDATE, "40")],
        id="headings-no-article-takes-carry-no-target",
    ),
    pytest.param(
        [pasal("I"), directive("1. Sisipan", 1, "insert", "30"), tagged("Bagian Kesatu", GROUP_HEAD),
         tagged("Perizinan", GROUP_TITLE), tagged("Daerah", GROUP_TITLE), target("35A"), tagged("a", BODY)],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["1. Sisipan", "Bagian Kesatu", "Perizinan", "Daerah", "Pasal 35A", "a"], 1, AmendmentOperation.INSERT,
          "35A")],
        id="inserted-heading-before-its-title",
    ),
    pytest.param(
        [pasal("I"), directive("1. Pasal 5 diubah", 1, "update", "5"), tagged("Bagian Kedua", GROUP_HEAD), target("5")],
        [("I", ["Pasal I"], None, None, None),
         ("I", ["1. Pasal 5 diubah", "Bagian Kedua", "Pasal 5"], 1, AmendmentOperation.UPDATE, "5")],
        id="headings-in-update-item-are-content",
    ),
]  # fmt: skip


@pytest.mark.parametrize(("elements", "expected"), AMENDMENT_CASES)
def test_group_by_article_amendment(elements: list[dict], expected: list) -> None:
    assert items(group_by_article_amendment(elements)) == expected


def test_group_extras_come_from_the_last_group_bearing_element() -> None:
    elements = [pasal("I"), directive("1. Judul Bagian Kedua diubah", 1, "update", None, level="part", group_number="2"),
                tagged("Bagian Kedua", GROUP_HEAD, level="part", group_number="2", group_title="Izin")]  # fmt: skip
    groups = group_by_article_amendment(elements)
    assert groups[1].amendment_extras == {
        "amendment_item_number": 1, "operation": AmendmentOperation.UPDATE, "target_article_number": None,
        "amendment_group_level": "part", "amendment_group_number": "2", "amendment_group_title": "Izin",
        "amendment_group_parent_chapter_number": None, "amendment_group_parent_part_number": None,
        "amendment_group_parent_paragraph_number": None,
    }  # fmt: skip
    assert list(groups[0].amendment_extras.values()) == [None] * 9


def test_saved_tags_and_operation_strings_group_the_same() -> None:
    elements = [pasal("I"), directive("1. Sisipan", 1, "insert", "30"), tagged("Bagian Kesatu", GROUP_HEAD),
                target("35A"), tagged("a", BODY), tagged("PENJELASAN", "explanation")]  # fmt: skip
    elements[1]["metadata"]["regulation_amendment_operation"] = AmendmentOperation.INSERT
    loaded = json.loads(json.dumps(elements))
    assert items(group_by_article_amendment(loaded)) == items(group_by_article_amendment(elements))
    assert group_by_article_amendment(loaded)[1].amendment_extras["operation"] is AmendmentOperation.INSERT


def test_an_unknown_operation_fails_naming_it() -> None:
    elements = [pasal("I"), directive("1. Pasal 5 digeser", 1, "move", "5")]
    with pytest.raises(ValueError, match="'move'"):
        group_by_article_amendment(elements)


# --- Omnibus -----------------------------------------------------------------------------

REG = "UU 1/2020"


def worked_example() -> list[dict]:
    """The host article of the omnibus grouper's worked example, elements 1 to 14."""
    def inside(element: dict) -> dict:
        element["metadata"]["regulation_amendment_regulation_id"] = REG
        return element

    return [inside(e) for e in [
        pasal("7"),
        directive("Beberapa ketentuan diubah:", None, None),
        directive("1. Ketentuan Pasal 13 diubah", 1, "update", "13"),
        target("13", item=1, op="update"), tagged("isi 13", BODY),
        directive("2. Disisipkan Pasal 89A, 89B dan 89C", 2, "insert", "89C"),
        target("89A", item=2, op="insert"), tagged("isi 89A", BODY),
        target("89B", item=2, op="insert"), tagged("isi 89B", BODY),
        directive("3. Pasal 90 dihapus", 3, "delete", "90"),
        directive("4. Bagian Ketiga dihapus", 4, "delete", None, level="part", group_number="Ketiga"),
        directive("5. Pasal 95 diubah", 5, "update", "95"),
        target("95", item=5, op="update"),
    ]]  # fmt: skip


def test_omnibus_worked_example_a_to_f() -> None:
    container = worked_example()
    elements = [tagged("Judul", "front_matter"), *container, pasal("8"), tagged("tanpa ubahan", BODY)]
    groups = group_by_article_omnibus(elements)
    summary = [(g.article_number, texts(g), g.amendment_extras and (
        g.amendment_extras["amendment_item_number"], g.amendment_extras["operation"],
        g.amendment_extras["target_article_number"], g.amendment_extras["amendment_group_level"]))
        for g in groups]  # fmt: skip
    u, i, d = AmendmentOperation.UPDATE, AmendmentOperation.INSERT, AmendmentOperation.DELETE
    assert summary == [
        (None, ["Judul"], None),
        ("7", ["Pasal 7", "Beberapa ketentuan diubah:", "1. Ketentuan Pasal 13 diubah", "Pasal 13", "isi 13"],
         (1, u, "13", None)),
        ("7", ["2. Disisipkan Pasal 89A, 89B dan 89C", "Pasal 89A", "isi 89A"], (2, i, "89A", None)),
        ("7", ["Pasal 89B", "isi 89B"], (2, i, "89B", None)),
        ("7", ["3. Pasal 90 dihapus"], (3, d, "90", None)),
        ("7", ["4. Bagian Ketiga dihapus"], (4, d, None, "part")),
        ("7", ["5. Pasal 95 diubah", "Pasal 95"], (5, u, "95", None)),
        ("8", ["Pasal 8", "tanpa ubahan"], None),
    ]  # fmt: skip
    assert all(g.amendment_extras["amends_regulation_id"] == REG for g in groups[1:7])
    # The item groups join back into the container, element for element.
    joined = [element for g in groups[1:7] for element in g.elements]
    assert joined == container and all(a is b for a, b in zip(joined, container, strict=True))


def test_omnibus_leaves_other_articles_and_attaches_the_regulation_to_the_elucidation() -> None:
    elements = [pasal("1"), tagged("isi", BODY), tagged("PENJELASAN", "explanation"),
                tagged("Pasal 7", "explanation_article_header", article="7", regulation=""),
                tagged("Cukup jelas.", "explanation_body", article="7", regulation=REG),
                tagged("Pasal 8", "explanation_article_header", article="8")]  # fmt: skip
    assert is_omnibus(elements)
    standard, omnibus = group_by_article(elements, True), group_by_article_omnibus(elements)
    assert omnibus[0] == standard[0] and omnibus[0].amendment_extras is None
    assert [g.amendment_extras for g in omnibus[1:]] == [None, {"amends_regulation_id": REG}, None]


def test_an_item_naming_nothing_warns_and_reads_its_first_element(caplog: pytest.LogCaptureFixture) -> None:
    elements = [tagged("Pasal 9", BODY, regulation=REG, item=7)]
    with caplog.at_level(logging.WARNING):
        (group,) = group_by_article_omnibus(elements)
    assert group.amendment_extras["amendment_item_number"] == 7
    assert "Amendment item group names no amended article; falling back to its first element: 'Pasal 9'" in caplog.text


@pytest.mark.parametrize(
    ("elements", "expected"),
    [([], False), ([{"text": "x"}, {"text": "y", "metadata": None}], False),
     ([tagged("x", BODY, regulation=None)], False), ([tagged("x", BODY, regulation="")], True)],
)  # fmt: skip
def test_is_omnibus(elements: list[dict], expected: bool) -> None:
    assert is_omnibus(elements) is expected



def _amendment_chunks(text: str) -> list[dict]:
    from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
    from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
    from tests.regulation_tagging.conftest import elements_of

    elements = elements_of(text)
    for element in elements:
        element["metadata"].update(source_type="pdf", loaded_datetime="2024-01-01 00:00:00")
    return IDRegulationChunker().chunk(VIVarizareruVeveza().parse(elements), file_id="pp-7-2022")


def _item_chunks(chunks: list[dict], item: int) -> list[tuple]:
    return [(c["metadata"]["target_article"], c["text"].split("\n\n")) for c in chunks
            if c["metadata"].get("amendment_item_number") == item and c["metadata"].get("operation")]  # fmt: skip


def test_an_inserted_heading_stands_before_its_title_in_the_chunk() -> None:
    from tests.regulation_tagging import documents

    ((target_article, lines),) = _item_chunks(_amendment_chunks(documents.PURE_AMENDMENT), 2)
    assert target_article == "9A"
    assert lines[1:4] == ["Bagian Kedua", "Perizinan Daerah", "Pasal 9A"]


def test_headings_after_the_last_inserted_article_are_no_version_of_it() -> None:
    from kavo_ferrant.data_generator import IDRegulationGraphDataGenerator
    from tests.regulation_tagging import documents

    text = documents.PURE_AMENDMENT.replace("1 (satu) pasal, yakni Pasal 9A", "2 (dua) pasal, yakni Pasal 9A dan Pasal 9B")
    text = text.replace(
        "Pemerintah daerah menerbitkan izin.\n",
        "Pemerintah daerah menerbitkan izin.\nPasal 9B\nIzin berlaku lima tahun.\nBagian Ketiga\nPengawasan\n",
    )
    chunks = _amendment_chunks(text)
    assert [(target, lines[-2:]) for target, lines in _item_chunks(chunks, 2)] == [
        ("9A", ["Pasal 9A", "Pemerintah daerah menerbitkan izin."]),
        ("9B", ["Pasal 9B", "Izin berlaku lima tahun."]),
        (None, ["Bagian Ketiga", "Pengawasan"]),
    ]
    graph = IDRegulationGraphDataGenerator().generate(json.loads(json.dumps(chunks, default=str)))
    (headings,) = [chunk for chunk in graph if chunk["text"].startswith("Bagian Ketiga")]
    assert [node["type"] for node in headings["metadata"]["nodes"]] == ["Chunk"]
