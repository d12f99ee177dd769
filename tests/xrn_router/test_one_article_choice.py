"""The damage checks place elements by the tagger's one article choice: the layout it handed back, or
the article headings it tagged; a choice of their own only for elements without article tags."""

from __future__ import annotations

from typing import Any

import pytest
from conftest import SAMPLES, element

from kavo_ferrant.xrn_router.id_regulation.id_regulation_corruption_checker import _ENGINE, find_corruption


def _title_and_about(elements: list[dict[str, Any]]) -> tuple[str | None, str | None]:
    metadata = next((e["metadata"] for e in elements if e["metadata"].get("regulation_title")), {})
    return metadata.get("regulation_title"), metadata.get("regulation_about")


@pytest.mark.parametrize("name", SAMPLES)
def test_tagged_elements_without_a_layout_are_checked_as_with_the_taggers(laid_out_samples: dict, name: str) -> None:
    elements, layout = laid_out_samples[name]
    title, about = _title_and_about(elements)
    assert find_corruption(elements, title, about) == find_corruption(elements, title, about, layout)


def _law(citation_structure: str) -> list[dict[str, Any]]:
    return [
        element("BAB I", "chapter_header", regulation_chapter_number="1"),
        element("Pasal 1", "article_header", regulation_article_number="1", regulation_chapter_number="1"),
        element("Isi.", "body", regulation_article_number="1", regulation_chapter_number="1"),
        element("BAB lI", "body", regulation_article_number="1", regulation_chapter_number="1"),
        element("Pasal 2 Undang-undang Nomor 5 Tahun 1974 tentang Pokok berlaku.", citation_structure,
                regulation_article_number="2" if citation_structure == "article_header" else "1"),
    ]  # fmt: skip


@pytest.mark.parametrize(
    ("citation_structure", "damaged"),
    [
        pytest.param("body", [], id="tagged-as-a-citation-after-the-last-article"),
        pytest.param("article_header", [3], id="tagged-as-an-article-the-damage-stands-among-them"),
    ],
)
def test_the_tags_place_a_damaged_chapter_heading(citation_structure: str, damaged: list[int]) -> None:
    findings = find_corruption(_law(citation_structure), None, None)["corrupted_chapters"]
    assert [finding["element_index"] for finding in findings] == damaged


def test_elements_without_article_tags_get_a_choice_of_their_own() -> None:
    elements = [element(text) for text in ["BAB I", "Pasal 1", "Isi.", "BAB lI", "Pasal 2", "Isi."]]
    assert find_corruption(elements, None, None) == find_corruption(elements, None, None, _ENGINE.heading_layout(elements))
