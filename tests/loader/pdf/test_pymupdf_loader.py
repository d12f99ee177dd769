from __future__ import annotations

import base64
import io
import logging
import os
import threading
from types import SimpleNamespace
from typing import Any

import pymupdf
import pytest
from PIL import Image, UnidentifiedImageError

from kavo_ferrant.loader.exceptions import EncryptedFileError, UnreadablePDFError, UnsupportedFileExtensionError
from kavo_ferrant.loader.pdf import PyMuPDFLoader, PyMuPDFSpanLoader
from kavo_ferrant.loader.pdf import pymupdf_utils
from kavo_ferrant.model.element_metadata import ElementMetadata

BASE = ElementMetadata(source="doc.pdf", source_type="pdf", loaded_datetime="2024-05-06 07:08:09")
URI = "https://example.org/more"


def span(text: str, size: float = 12, font: str = "Helvetica", color: int = 0, bbox: tuple[float, ...] = (0, 0, 1, 1)) -> dict[str, Any]:
    return {"text": text, "size": size, "font": font, "color": color, "bbox": bbox}


def block(*lines: list[dict[str, Any]], bbox: tuple[float, ...] = (10.5, 20.5, 30.5, 40.5)) -> dict[str, Any]:
    return {"lines": [{"spans": spans} for spans in lines], "bbox": bbox}


def text_element(text_block: dict[str, Any], links: list[dict[str, Any]] | None = None, **kwargs: Any):
    return PyMuPDFLoader()._extract_text_element(text_block, 0, BASE, 600, 800, list(links or []), **kwargs)


@pytest.mark.parametrize(
    ("lines", "joined"),
    [
        pytest.param(["Hello", "world"], "Hello world", id="space-between-lines"),
        pytest.param(["Hello ", "world"], "Hello world", id="line-ends-in-space"),
        pytest.param(["Hello", " world"], "Hello world", id="line-starts-with-space"),
        pytest.param(["co-", "operate"], "co- operate", id="hyphen-stays"),
        pytest.param(["A", "", "B"], "A B", id="empty-line"),
        pytest.param(["  A\u00a0", "B  "], "A\u00a0B", id="unicode-space-and-strip"),
    ],
)
def test_block_lines_are_joined(lines: list[str], joined: str) -> None:
    element, _ = text_element(block(*[[span(line)] for line in lines]))
    assert element.text == joined


def test_spans_of_one_line_are_never_separated() -> None:
    element, _ = text_element(block([span("Hel"), span("lo")]))
    assert element.text == "Hello"


def test_whitespace_block_gives_nothing_but_still_consumes_its_link() -> None:
    link = {"from": pymupdf.Rect(0, 0, 10, 10), "uri": URI}
    element, links = text_element(block([span("  ", bbox=(2, 2, 8, 8))]), [link], hyperlink_as_markdown=False)
    assert element is None and links == []


def test_dominant_style_and_sorted_formats() -> None:
    element, _ = text_element(block(
        [span("ab", size=10.5, font="Courier", color=0xFF0000), span("cd", size=11.5, font="Helvetica", color=255)],
        [span("", size=8, font="Times")],
    ))
    metadata = element.metadata.model_dump()
    assert (metadata["font_size"], metadata["font_family"], metadata["font_color"]) == (10, "Courier", "#ff0000")
    assert metadata["sorted_element_format"] == [[10, "Courier", "#ff0000"], [12, "Helvetica", "#0000ff"], [8, "Times", "#000000"]]
    assert list(metadata) == [
        "source", "source_type", "loaded_datetime", "font_size", "font_family", "font_color", "coordinates",
        "links", "layout_width", "layout_height", "page_number", "sorted_element_format",
    ]
    assert metadata["coordinates"] == [10, 30, 40, 20] and metadata["page_number"] == 1


def test_a_link_goes_to_the_first_span_it_meets() -> None:
    link = {"from": pymupdf.Rect(0, 0, 100, 10), "uri": URI}
    spans = [span("here", bbox=(10, 2, 30, 8)), span(" and there", bbox=(30, 2, 90, 8))]
    element, links = text_element(block(spans), [link])
    assert element.text == f"[here]({URI}) and there"
    assert element.metadata.links == [URI] and links == []


def test_invalid_block_fails_the_page() -> None:
    class FakePage:
        rect = pymupdf.Rect(0, 0, 100, 100)

        def get_links(self) -> list[Any]:
            return []

        def annot_xrefs(self) -> list[Any]:
            return []

        def get_textpage(self, flags: int) -> Any:
            return SimpleNamespace(extractIMGINFO=list, extractText=str, extractWORDS=list)

        def get_text(self, mode: str, textpage: Any = None) -> dict[str, Any]:
            return {"blocks": [{"type": 7}]}

    with pytest.raises(ValueError, match=r"^Invalid instance type: \{'type': 7\}$"):
        PyMuPDFLoader()._extract_elements_from_page(FakePage(), 0, BASE)


def write_text(page: pymupdf.Page, text: str, point: tuple[float, float] = (72, 72), **style: Any) -> None:
    page.insert_text(point, text, **{"fontname": "helv", "fontsize": 12, **style})


def linked_word(page: pymupdf.Page) -> None:
    write_text(page, "Read\nhere")
    page.insert_link({"kind": pymupdf.LINK_GOTO, "from": pymupdf.Rect(60, 60, 200, 76), "page": 0})
    page.insert_link({"kind": pymupdf.LINK_URI, "from": pymupdf.Rect(70, 76, 100, 90), "uri": URI})


def test_loads_text_with_fonts_colours_and_positions(make_pdf) -> None:
    path = make_pdf(
        lambda page: (write_text(page, "Hello\nworld", fontsize=10.5, color=(1, 0, 0)), write_text(page, "Apart", point=(72, 500), fontname="cour")),
        lambda page: write_text(page, "Second page"),
    )
    elements = PyMuPDFLoader().load(path)
    assert [(e["text"], e["structure"], e["metadata"]["page_number"]) for e in elements] == [
        ("Hello world", "uncategorized", 1), ("Apart", "uncategorized", 1), ("Second page", "uncategorized", 2),
    ]
    first = elements[0]["metadata"]
    assert (first["source"], first["source_type"]) == ("document.pdf", "pdf")
    assert (first["font_size"], first["font_family"], first["font_color"]) == (10, "Helvetica", "#ff0000")
    assert elements[1]["metadata"]["font_family"] == "Courier"
    assert (first["layout_width"], first["layout_height"]) == (595, 842)
    left, right, bottom, top = first["coordinates"]
    assert 60 <= left < right <= 200 and 50 <= top < bottom <= 100
    assert len({e["metadata"]["loaded_datetime"] for e in elements}) == 1


@pytest.mark.parametrize(("as_markdown", "text"), [(True, f"Read [here]({URI})"), (False, "Read here")])
def test_links_become_markdown_or_stay_listed(make_pdf, as_markdown: bool, text: str) -> None:
    [element] = PyMuPDFLoader().load(make_pdf(linked_word), hyperlink_as_markdown=as_markdown)
    assert element["text"] == text
    assert element["metadata"]["links"] == [URI]


@pytest.mark.parametrize(
    ("fallback", "structures"),
    [(True, ["uncategorized", "image", "image"]), (False, ["uncategorized"])],
)
def test_pages_without_elements_fall_back_to_an_image(make_pdf, fallback: bool, structures: list[str]) -> None:
    path = make_pdf(lambda page: write_text(page, "Text"), lambda page: write_text(page, "   "), None)
    elements = PyMuPDFLoader(fallback_to_image=fallback, page_dpi=20).load(path)
    assert [e["structure"] for e in elements] == structures
    if fallback:
        page_element = elements[2]
        assert page_element["metadata"]["page_number"] == 3
        assert page_element["metadata"]["coordinates"] == [0, 595, 842, 0]
        rendered = Image.open(io.BytesIO(base64.b64decode(page_element["metadata"]["media"][0]["media_content"])))
        assert rendered.size == (166, 234)


def test_image_only_page_gives_its_images_and_no_page_element(make_pdf, picture) -> None:
    jpeg = picture((200, 100), "JPEG")
    path = make_pdf(lambda page: (page.insert_image(pymupdf.Rect(100, 100, 300, 200), stream=jpeg),
                                  page.insert_image(pymupdf.Rect(100, 300, 200, 500), stream=jpeg, rotate=90)))
    elements = PyMuPDFLoader().load(path)
    assert [e["structure"] for e in elements] == ["image", "image"]
    contents = [Image.open(io.BytesIO(base64.b64decode(e["metadata"]["media"][0]["media_content"]))) for e in elements]
    assert [(c.format, c.size) for c in contents] == [("PNG", (200, 100)), ("PNG", (100, 200))]
    assert elements[1]["metadata"]["coordinates"] == [100, 200, 500, 300]


def test_an_unreadable_picture_costs_only_itself(make_pdf, picture, monkeypatch, readings_in_this_process, caplog) -> None:
    def unreadable(*args: Any) -> bytes:
        raise UnidentifiedImageError("cannot identify image file")

    monkeypatch.setattr(pymupdf_utils, "fix_image_with_transform", unreadable)
    png = picture((50, 80))
    path = make_pdf(lambda page: (write_text(page, "Text survives"),
                                  page.insert_image(pymupdf.Rect(100, 300, 200, 500), stream=png, rotate=90)))
    with caplog.at_level(logging.WARNING):
        elements = PyMuPDFLoader().load(path)
    assert [e["text"] for e in elements] == ["Text survives"]
    assert "Skipped an unreadable image on page 1" in caplog.text


def test_pixel_budget_is_a_loader_setting(make_pdf, picture) -> None:
    path = make_pdf(lambda page: page.insert_image(pymupdf.Rect(0, 0, 400, 40), stream=picture((40, 40)), keep_proportion=False))
    [stretched] = PyMuPDFLoader().load(path)
    [kept] = PyMuPDFLoader(max_image_pixels=1000).load(path)
    sizes = [Image.open(io.BytesIO(base64.b64decode(e["metadata"]["media"][0]["media_content"]))).size for e in (stretched, kept)]
    assert sizes == [(400, 40), (40, 40)]


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
def test_each_page_builds_its_text_once(loader_class: type, make_pdf, picture, monkeypatch, readings_in_this_process) -> None:
    """The picture sizes checked against the budget come from the page's one text page."""
    builds: list[int] = []
    build = pymupdf.Page.get_textpage

    def counted(page: pymupdf.Page, *args: Any, **kwargs: Any) -> Any:
        builds.append(page.number)
        return build(page, *args, **kwargs)

    monkeypatch.setattr(pymupdf.Page, "get_textpage", counted)
    png = picture((40, 30))
    path = make_pdf(
        lambda page: write_text(page, "text only"),
        lambda page: (write_text(page, "text and a picture"), page.insert_image(pymupdf.Rect(100, 300, 200, 400), stream=png)),
        lambda page: page.insert_image(pymupdf.Rect(100, 100, 300, 250), stream=png),
    )
    elements = loader_class().load(path)
    assert [e["structure"] for e in elements] == ["uncategorized", "uncategorized", "image", "image"]
    assert builds == [0, 1, 2]


def test_call_options(make_pdf) -> None:
    path = make_pdf(lambda page: (write_text(page, "one"), write_text(page, "two", point=(72, 400))), lambda page: write_text(page, "three"))
    loader = PyMuPDFLoader()
    reversed_pages = loader.load(path, sort_elements=lambda elements: elements[::-1])
    assert [e["text"] for e in reversed_pages] == ["two", "one", "three"]
    assert {e["metadata"]["source"] for e in loader.load(path, original_source="https://x.org/d.pdf")} == {"https://x.org/d.pdf"}
    assert {e["metadata"]["source"] for e in loader.load(path, original_source="")} == {"document.pdf"}
    assert [e["text"] for e in loader.load(path, loaded_elements=[{"text": "old"}], unknown=1)] == ["one", "two", "three"]


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PyMuPDFSpanLoader])
def test_bad_input(loader_class: type, make_pdf, tmp_path) -> None:
    loader = loader_class()
    pdf_named_txt = tmp_path / "real.txt"
    pdf_named_txt.write_bytes(open(make_pdf(None), "rb").read())
    with pytest.raises(UnsupportedFileExtensionError, match="'txt'"):
        loader.load(str(pdf_named_txt))
    assert loader.load(make_pdf(lambda page: write_text(page, "upper"), name="UPPER.PDF"))[0]["text"] == "upper"

    damaged = tmp_path / "damaged.pdf"
    damaged.write_bytes(b"%PDF-1.7 this is not a document")
    with pytest.raises(UnreadablePDFError, match=r"damaged\.pdf.*FileDataError") as caught:
        loader.load(str(damaged))
    assert isinstance(caught.value.__cause__, pymupdf.FileDataError)
    with pytest.raises(FileNotFoundError):
        loader.load(str(tmp_path / "missing.pdf"))

    encrypted = tmp_path / "encrypted.pdf"
    with pymupdf.open(make_pdf(lambda page: write_text(page, "secret"))) as document:
        document.save(encrypted, encryption=pymupdf.PDF_ENCRYPT_AES_256, user_pw="user", owner_pw="owner")
    with pytest.raises(EncryptedFileError, match=r"encrypted\.pdf.*password"):
        loader.load(str(encrypted))


def spans_of(text_block: dict[str, Any], links: list[dict[str, Any]] | None = None, **kwargs: Any):
    return PyMuPDFSpanLoader()._extract_text_elements_per_span(text_block, 2, BASE, 600, 800, list(links or []), **kwargs)


def test_span_loader_gives_one_element_per_span_with_its_own_style() -> None:
    elements, _ = spans_of(block(
        [span("Hello ", size=10.5, bbox=(10, 10, 40, 20)), span("world", font="Courier", color=0xFF0000, bbox=(40, 10, 70, 20))],
        [span("  ", size=12)],
    ))
    assert [e.text for e in elements] == ["Hello ", "world", "  "]
    first = elements[0].metadata.model_dump()
    assert list(first) == [
        "source", "source_type", "loaded_datetime", "font_size", "font_family", "font_color", "coordinates",
        "links", "layout_width", "layout_height", "page_number",
    ]
    assert (first["font_size"], first["coordinates"], first["page_number"]) == (10, [10, 40, 20, 10], 3)
    assert (elements[1].metadata.font_family, elements[1].metadata.font_color) == ("Courier", "#ff0000")


@pytest.mark.parametrize(("as_markdown", "texts"), [(True, [f"[]({URI})", "b"]), (False, ["", "b"])])
def test_span_loader_links_go_to_one_span(as_markdown: bool, texts: list[str]) -> None:
    link = {"from": pymupdf.Rect(0, 0, 100, 10), "uri": URI}
    elements, links = spans_of(block([span("", bbox=(10, 2, 30, 8)), span("b", bbox=(30, 2, 50, 8))]), [link], hyperlink_as_markdown=as_markdown)
    assert [e.text for e in elements] == texts
    assert [e.metadata.links for e in elements] == [[URI], []] and links == []


def test_span_loader_end_to_end(make_pdf, picture) -> None:
    def draw(page: pymupdf.Page) -> None:
        write_text(page, "Hello ", point=(10, 50))
        write_text(page, "world", point=(10 + pymupdf.get_text_length("Hello ", "helv", 12), 50), fontname="cour")
        page.insert_image(pymupdf.Rect(100, 100, 200, 150), stream=picture((20, 10), "JPEG"))

    path = make_pdf(draw, lambda page: write_text(page, "   "), None)
    elements = PyMuPDFSpanLoader(page_dpi=10).load(path)
    assert [(e["text"], e["structure"], e["metadata"]["page_number"]) for e in elements] == [
        ("Hello ", "uncategorized", 1), ("world", "uncategorized", 1), (elements[2]["text"], "image", 1),
        ("   ", "uncategorized", 2), (elements[4]["text"], "image", 3),
    ]
    assert "sorted_element_format" not in elements[0]["metadata"]
    assert elements[4]["metadata"]["coordinates"] == [0, 595, 842, 0]


def media_picture(element: dict[str, Any]) -> Image.Image:
    return Image.open(io.BytesIO(base64.b64decode(element["metadata"]["media"][0]["media_content"])))


def test_pictures_prepared_on_the_pool_land_on_their_own_elements(make_pdf, picture, monkeypatch, readings_in_this_process) -> None:
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]
    logo = picture((30, 30), color=(9, 9, 9))
    prepared_in: list[str] = []
    redraw = pymupdf_utils.fix_image_with_transform

    def recording_redraw(*args: Any) -> bytes:
        prepared_in.append(threading.current_thread().name)
        return redraw(*args)

    monkeypatch.setattr(pymupdf_utils, "fix_image_with_transform", recording_redraw)

    def page_with(colour: tuple[int, int, int]) -> Any:
        def draw(page: pymupdf.Page) -> None:
            page.insert_image(pymupdf.Rect(10, 10, 40, 40), stream=logo)
            page.insert_image(pymupdf.Rect(100, 100, 300, 120), stream=picture((40, 40), color=colour), keep_proportion=False)
        return draw

    elements = PyMuPDFLoader(image_workers=2).load(make_pdf(*[page_with(colour) for colour in colours]))

    pictures = [media_picture(element).convert("RGB") for element in elements]
    assert [(element["metadata"]["page_number"], p.size) for element, p in zip(elements, pictures)] == [
        (page, size) for page in (1, 2, 3) for size in ((30, 30), (400, 40))
    ]
    assert [p.getpixel((5, 5)) for p in pictures[1::2]] == colours
    assert len({element["metadata"]["media"][0]["media_id"] for element in elements}) == 6
    assert len(prepared_in) == 4, "the logo recurs with the same placement and is prepared once"
    assert threading.current_thread().name not in prepared_in and len(set(prepared_in)) <= 2


def test_a_page_whose_only_picture_fails_falls_back_to_the_page_image(make_pdf, picture, monkeypatch, readings_in_this_process, caplog) -> None:
    def unreadable(*args: Any) -> bytes:
        raise UnidentifiedImageError("cannot identify image file")

    monkeypatch.setattr(pymupdf_utils, "fix_image_with_transform", unreadable)
    path = make_pdf(lambda page: write_text(page, "Text"), lambda page: page.insert_image(pymupdf.Rect(0, 0, 50, 50), stream=picture()))
    with caplog.at_level(logging.WARNING):
        elements = PyMuPDFLoader().load(path)
    assert [(e["structure"], e["metadata"]["page_number"]) for e in elements] == [("uncategorized", 1), ("image", 2)]
    assert elements[1]["metadata"]["coordinates"] == [0, 595, 842, 0]
    assert "Skipped an unreadable image on page 2" in caplog.text


class _Stop(BaseException):
    pass


def test_an_interrupt_in_a_pool_thread_surfaces_in_the_caller(make_pdf, picture, monkeypatch, readings_in_this_process) -> None:
    def interrupted(*args: Any) -> bytes:
        raise _Stop("stopped")

    monkeypatch.setattr(pymupdf_utils, "fix_image_with_transform", interrupted)
    path = make_pdf(lambda page: page.insert_image(pymupdf.Rect(0, 0, 50, 50), stream=picture()))
    with pytest.raises(_Stop, match="stopped"):
        PyMuPDFSpanLoader().load(path)


@pytest.mark.parametrize("workers", [0, -1, 1.5, True, "4"])
def test_image_workers_must_be_a_positive_whole_number(workers: Any) -> None:
    with pytest.raises(ValueError, match="image_workers"):
        PyMuPDFLoader(image_workers=workers)


def test_image_workers_default_to_the_machines_cores() -> None:
    assert PyMuPDFLoader().image_workers == len(os.sched_getaffinity(0))
    assert PyMuPDFSpanLoader(image_workers=3).image_workers == 3
