from __future__ import annotations

import base64
import copy
import io
from typing import Any

import pymupdf
import pytest
from PIL import Image
from pydantic import ValidationError

from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.pdf import PDFPageLoader


def component(text: str, page: Any = "absent", media: list[dict[str, Any]] | None = None) -> dict[str, Any]:
    metadata: dict[str, Any] = {"source": "d.pdf", "source_type": "pdf", "loaded_datetime": "t"}
    if page != "absent":
        metadata["page_number"] = page
    if media is not None:
        metadata["media"] = media
    return {"text": text, "structure": "uncategorized", "metadata": metadata}


@pytest.fixture
def pages(make_pdf):
    def make(count: int) -> str:
        return make_pdf(*[None] * count, size=(100, 50))

    return make


def layout(result: list[dict[str, Any]]) -> list[str]:
    """Page elements as page<N>, components by their text."""
    return [f"page{e['metadata']['page_number']}" if e["structure"] == "page" else e["text"] for e in result]


def placeholder(element: dict[str, Any]) -> str:
    return f"[{element['metadata']['media'][0]['media_id']}]"


def test_alone_it_returns_one_rendered_page_element_per_page(pages) -> None:
    result = PDFPageLoader(dpi=144).load(pages(2))
    assert layout(result) == ["page1", "page2"]
    for element in result:
        [media] = element["metadata"]["media"]
        assert element["text"] == f"[{media['media_id']}]"
        assert Image.open(io.BytesIO(base64.b64decode(media["media_content"]))).size == (200, 100)
        assert element["metadata"]["coordinates"] == [0, 100, 50, 0]
    assert result[0]["metadata"]["source"] == "document.pdf"


@pytest.mark.parametrize(
    ("page_count", "components", "expected_layout", "page_texts"),
    [
        pytest.param(2, [component("A", 1), component("B", 1)], ["page1", "A", "B", "page2"], {1: "A\nB", 2: ""}, id="one-page-run"),
        pytest.param(
            3, [component("p1", 1), component("p5", 5), component("p2", 2)],
            ["page1", "p1", "page2", "page3", "p5", "p2"], {1: "p1", 2: "", 3: ""}, id="out-of-order-goes-last",
        ),
        pytest.param(
            2, [component("a", 1), component("loose"), component("none", None), component("b", 2)],
            ["page1", "a", "loose", "none", "page2", "b"], {1: "a", 2: "b"}, id="components-without-page",
        ),
        pytest.param(1, [component("text page", "1")], ["page1", "text page"], {1: ""}, id="page-number-as-text"),
    ],
)
def test_page_elements_lead_their_page_components(pages, page_count: int, components, expected_layout, page_texts) -> None:
    original = copy.deepcopy(components)
    result = PDFPageLoader(dpi=10).load(pages(page_count), components)
    assert layout(result) == expected_layout
    for element in result:
        if element["structure"] == "page":
            assert element["text"] == placeholder(element) + "\n\n" + page_texts[element["metadata"]["page_number"]]
    assert components == original


def test_page_media_gather_the_components_media_once(pages) -> None:
    shared = {"media_id": "image_1", "media_content": "x"}
    anonymous = {"media_content": "y"}
    components = [
        component("a", 1, [shared, anonymous]),
        component("b", 1, [dict(shared), dict(anonymous), {"media_id": "", "media_content": "z"}]),
    ]
    result = PDFPageLoader(dpi=10).load(pages(1), components)
    page_media = result[0]["metadata"]["media"]
    assert [item.get("media_id") for item in page_media] == [page_media[0]["media_id"], "image_1", None, None, ""]
    assert [len(e["metadata"]["media"]) for e in result[1:]] == [2, 3]


def test_original_source_and_bad_input(pages, tmp_path) -> None:
    path = pages(1)
    loader = PDFPageLoader(dpi=10)
    assert loader.load(path, original_source="https://x.org/d.pdf")[0]["metadata"]["source"] == "https://x.org/d.pdf"
    assert loader.load(path, original_source="")[0]["metadata"]["source"] == "document.pdf"
    with pytest.raises(UnsupportedFileExtensionError):
        loader.load(str(tmp_path / "missing.txt"))
    with pytest.raises(FileNotFoundError):
        loader.load(str(tmp_path / "missing.pdf"))
    with pytest.raises(ValidationError):
        loader.load(path, [{"text": "t", "metadata": {"source": "s"}}])
