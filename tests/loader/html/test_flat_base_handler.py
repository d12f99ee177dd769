"""Leaves of the flat walk: media, inputs, inline SVG and the rasteriser's search path."""

from __future__ import annotations

import base64
import http.server
import importlib
import io
import logging
import os
import threading
from collections.abc import Callable, Iterator
from typing import Any

import pytest
from PIL import Image
from scrapy.http import HtmlResponse

from kavo_ferrant.loader.html import HTMLFlatLoader
from kavo_ferrant.loader.html.flat import html_flat_base_handler as handler
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils import optional_packages

Page = Callable[[str], HtmlResponse]
HEAD = ElementMetadata(source="https://site.example/docs/page.html", source_type="html", loaded_datetime="t")


def _leaf(page: Page, markup: str, css: str) -> list[dict[str, Any]]:
    node = page(markup).css(css)[0]
    assert handler.is_base_element(node, RemovedComponents())
    elements = handler.handle_base_element(node, HEAD, RemovedComponents())
    return [{"text": e.text, **{k: v for k, v in e.metadata.model_dump().items() if k not in HEAD.model_dump()}} for e in elements]


@pytest.mark.parametrize(
    ("markup", "css", "expected"),
    [
        ("<input placeholder='' value=' v '>", "input", [{"text": " v ", "html_tags": ["input"]}]),
        ("<input>", "input", []),
        ("<iframe></iframe>", "iframe", []),
        ("<iframe src='https://x.example/f'></iframe>", "iframe", [{"text": "(https://x.example/f)", "html_tags": ["iframe"]}]),
        ("<embed src='e.swf'>", "embed", [{"text": "(https://site.example/docs/e.swf)", "html_tags": ["embed"]}]),
        (
            "<video src='own.mp4'><source src='child.mp4'></video>",
            "video",
            [{"text": "https://site.example/docs/own.mp4", "html_tags": ["video"]}],
        ),
        (
            "<video><track src='t.vtt'><source src='s.mp4'></video>",
            "video",
            [{"text": "https://site.example/docs/t.vtt", "html_tags": ["video"]}],
        ),
        ("<audio><p>fallback</p></audio>", "audio", []),
        ("<br class='x'>", "br", [{"text": "\n"}]),
        ("<img alt='only alt'>", "img", []),
    ],
    ids=["input-value", "input-none", "iframe-none", "iframe", "embed", "video-own", "video-track", "audio-none", "br", "img-no-src"],
)
def test_leaves(page: Page, markup: str, css: str, expected: list[dict[str, Any]]) -> None:
    assert _leaf(page, f"<p>{markup}</p>", f"p > {css}") == expected


def test_an_image_makes_a_url_media_item(page: Page) -> None:
    [image] = _leaf(page, "<img src='img/a.png'>", "img")
    [item] = image["media"]
    assert image["text"] == f"[{item['media_id']}]" and image["alternate_text"] == ""
    assert (item["media_content"], item["media_content_type"]) == ("https://site.example/docs/img/a.png", "url")


def test_text_nodes_and_strings(page: Page) -> None:
    assert [e.text for e in handler.handle_base_element(" a \t\n b ", HEAD, None)] == ["a b"]
    assert [e.text for e in handler.handle_base_element("   ", HEAD, None)] == [""]
    blank = page("<p> <b>x</b></p>").css("p::text")[0]
    assert handler.handle_base_element(blank, HEAD, None) == [] and handler.handle_base_element(None, HEAD, None) == []
    assert handler.is_base_element(None, None) and not handler.is_base_element(page("<p>x</p>").css("p")[0], None)


SVG = "<svg xmlns='http://www.w3.org/2000/svg' width='{w}' height='{h}'><rect width='10' height='10' fill='red'/>{extra}</svg>"


def _svg(page: Page, width: int = 20, height: int = 10, extra: str = "") -> list[dict[str, Any]]:
    return _leaf(page, SVG.format(w=width, h=height, extra=extra), "svg")


def _png_size(element: dict[str, Any]) -> tuple[int, int]:
    return Image.open(io.BytesIO(base64.b64decode(element["media"][0]["media_content"]))).size


def test_a_valid_drawing_becomes_a_base64_png(page: Page) -> None:
    [drawing] = _svg(page)
    assert drawing["html_tags"] == ["svg"] and drawing["media"][0]["media_content_type"] == "base64"
    assert _png_size(drawing) == (20, 10)


def test_a_drawing_over_the_pixel_budget_is_scaled_down(page: Page, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(handler, "MAX_SVG_PIXELS", 10_000)
    width, height = _png_size(_svg(page, 400, 100)[0])
    assert width * height <= 10_000 and width == pytest.approx(4 * height, abs=1)


def test_invalid_markup_logs_and_gives_nothing(page: Page, caplog: pytest.LogCaptureFixture) -> None:
    with caplog.at_level(logging.DEBUG, logger=handler.__name__):
        assert _svg(page, 0, 0) == []
    assert [r.levelname for r in caplog.records] == ["DEBUG", "WARNING"]
    assert caplog.records[1].getMessage().startswith("Failed to convert SVG to PNG: ")


def test_a_missing_rasteriser_is_said_once_over_many_drawings_of_many_pages(
    monkeypatch: pytest.MonkeyPatch, caplog: pytest.LogCaptureFixture
) -> None:
    monkeypatch.setattr(handler, "CAIROSVG_AVAILABLE", False)
    monkeypatch.setattr(optional_packages, "_GIVEN", set())
    drawings = "".join(f"<p>Figure {n}</p>" + SVG.format(w=5, h=5, extra="") for n in range(4))
    with caplog.at_level(logging.WARNING):
        pages = [HTMLFlatLoader().load(f"<html><body><h1>Page {n}</h1>{drawings}</body></html>") for n in range(3)]
    assert [[element["text"] for element in page] for page in pages] == [
        [f"Page {n}", "Figure 0", "Figure 1", "Figure 2", "Figure 3"] for n in range(3)
    ]
    [notice] = [record for record in caplog.records if "cairosvg" in record.getMessage()]
    assert notice.getMessage() == (
        "SVG processing not available: cairosvg not installed. Install the 'html-svg' extra to use it; "
        "until then inline SVG drawings are skipped (this is said once per process)."
    )


@pytest.fixture
def counting_server() -> Iterator[tuple[str, list[str]]]:
    requests: list[str] = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self) -> None:
            requests.append(self.path)
            self.send_response(404)
            self.end_headers()

        def log_message(self, *_: Any) -> None:
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    yield f"http://127.0.0.1:{server.server_address[1]}", requests
    server.shutdown()


def test_external_references_of_a_drawing_are_never_fetched(page: Page, counting_server: tuple[str, list[str]], tmp_path: Any) -> None:
    address, requests = counting_server
    secret = tmp_path / "secret.svg"
    secret.write_text(SVG.format(w=5, h=5, extra=""), encoding="utf-8")
    extra = (
        f"<image href='{address}/pixel.png' width='5' height='5'/>"
        f"<image xmlns:xlink='http://www.w3.org/1999/xlink' xlink:href='file://{secret}' width='5' height='5'/>"
        f"<use href='{address}/sprite.svg#a'/>"
    )
    _svg(page, extra=extra)
    assert requests == []


@pytest.mark.parametrize(
    ("value", "expected_first"),
    [("set", "folder"), ("", None), (None, None)],
    ids=["folder-first", "empty-uses-default", "unset-uses-default"],
)
def test_mingw_folder_goes_in_front_of_path_with_the_platform_separator(
    monkeypatch: pytest.MonkeyPatch, tmp_path: Any, value: str | None, expected_first: str | None
) -> None:
    monkeypatch.setenv("PATH", "/usr/bin" + os.pathsep + "/bin")
    if value is None:
        monkeypatch.delenv("MINGW_BIN_PATH", raising=False)
    else:
        monkeypatch.setenv("MINGW_BIN_PATH", str(tmp_path) if value == "set" else "")
    handler.setup_mingw_path_for_cairosvg()
    entries = os.environ["PATH"].split(os.pathsep)
    if expected_first:
        assert entries == [str(tmp_path), "/usr/bin", "/bin"]
    else:
        assert entries == ["/usr/bin", "/bin"]


def test_import_without_the_rasteriser(monkeypatch: pytest.MonkeyPatch) -> None:
    import builtins

    real_import = builtins.__import__

    def no_cairosvg(name: str, *args: Any, **kwargs: Any) -> Any:
        if name.startswith("cairosvg"):
            raise ImportError(name)
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", no_cairosvg)
    try:
        module = importlib.reload(handler)
        assert (module.CAIROSVG_AVAILABLE, module.svg2png) == (False, None)
    finally:
        monkeypatch.setattr(builtins, "__import__", real_import)
        importlib.reload(handler)


NS = "xmlns='http://www.w3.org/2000/svg'"
# A navigation icon sized by its container, drawn in three places; a drawing of infinite width twice; one
# whose width cairo refuses; and a good drawing between them.
ICON = f"<svg {NS} width='100%' height='100%'><path d='M0 0h4v4z'/></svg>"
INFINITE = f"<svg {NS} width='1e999' height='10'><circle r='2'/></svg>"
NEGATIVE = f"<svg {NS} width='-5' height='10'/>"
GOOD = f"<svg {NS} width='8' height='8'><rect width='8' height='8'/></svg>"
PICTURES_PAGE = f"""<html><head><title>Peraturan</title></head><body>
<nav><a href='/a'>{ICON} Beranda</a> <a href='/b'>{ICON} Pasal</a></nav>
<p>Gambar {INFINITE} satu</p><p>{GOOD}</p><p>Gambar {INFINITE} dua</p>
<footer>{NEGATIVE}<a href='/c'>{ICON} Kontak</a></footer></body></html>"""


def _svg_warnings(caplog: pytest.LogCaptureFixture) -> list[str]:
    return [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING and r.name == handler.__name__]


def test_each_broken_svg_picture_of_a_page_is_said_once_naming_the_file(tmp_path: Any, caplog: pytest.LogCaptureFixture) -> None:
    first, second = tmp_path / "first.html", tmp_path / "second.html"
    for path in (first, second):
        path.write_text(PICTURES_PAGE, encoding="utf-8")
    with caplog.at_level(logging.DEBUG, logger=handler.__name__):
        pages = [HTMLFlatLoader().load(str(path)) for path in (first, second)]
    assert [sum(element["metadata"].get("html_tags", [])[-1:] == ["svg"] for element in page) for page in pages] == [1, 1]
    assert _svg_warnings(caplog) == [
        line.format(page=repr(str(path)))
        for path in (first, second)
        for line in (
            "Failed to convert SVG to PNG: The SVG size is undefined (SVG picture 1 of {page}, 3 times)",
            "Failed to convert SVG to PNG: cannot convert float NaN to integer (SVG picture 3 of {page}, 2 times)",
            "Failed to convert SVG to PNG: cairo returned CAIRO_STATUS_INVALID_SIZE: b'invalid value (typically too big) "
            "for the size of the input (surface, pattern, etc.)' (SVG picture 6 of {page})",
        )
    ]
    # The markup of each broken picture is shown once per page, at debug level.
    assert sum(r.getMessage().startswith("SVG content: ") for r in caplog.records) == 6


def test_a_page_given_as_text_is_named_so(caplog: pytest.LogCaptureFixture) -> None:
    with caplog.at_level(logging.WARNING, logger=handler.__name__):
        HTMLFlatLoader().load(PICTURES_PAGE)
    assert _svg_warnings(caplog)[0] == (
        "Failed to convert SVG to PNG: The SVG size is undefined (SVG picture 1 of the page given as text, 3 times)"
    )
