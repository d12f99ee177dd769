from __future__ import annotations

import base64
import logging
import socket
import subprocess
import sys
from collections.abc import Callable

import pytest
from gdocs_server import PNG, ImageHandler
from trickling_peer import TricklingPeer
from gdocs_builders import body, cell, image, inline, inline_objects, lists, para, positioned_objects, run, table

from kavo_ferrant.loader.google import GoogleDocsJSONLoader

Write = Callable[..., str]
LOGGER = "kavo_ferrant.loader.google.google_docs_json_loader"


def load(write_doc: Write, document: dict, **settings: int) -> list[dict]:
    return GoogleDocsJSONLoader(**settings).load(write_doc(document))


def test_an_image_only_paragraph_gives_one_image_element(write_doc: Write, image_server: str) -> None:
    document = body(para(inline("i1"), "\n"), **inline_objects(i1=image(f"{image_server}/png", "Chart", "Sales by month")))
    [element] = load(write_doc, document)
    [media] = element["metadata"]["media"]
    assert list(media) == ["media_id", "media_type", "media_content", "media_content_type", "image_title", "image_description"]
    assert base64.b64decode(media["media_content"]) == PNG
    assert (media["media_type"], media["media_content_type"]) == ("image", "base64")
    assert element["structure"] == "image"
    assert element["text"] == f"[{media['media_id']}] Title: Chart Description: Sales by month"
    assert list(element["metadata"]) == ["source", "source_type", "loaded_datetime", "media"]


def test_text_with_inline_and_floating_images(write_doc: Write, image_server: str) -> None:
    document = body(
        para("before ", inline("i1"), " after\n", positioned=["p1"]),
        para(run("link\n", url="https://l"), positioned=["p1"]),
        **inline_objects(i1=image(f"{image_server}/png", description="d")),
        **positioned_objects(p1=image(f"{image_server}/png")),
    )
    first, first_inline, first_floating, second, second_floating = load(write_doc, document)
    inline_id, floating_id = (m["media_id"] for m in first["metadata"]["media"])
    assert first["text"] == f"before [{inline_id}] after\n[{floating_id}]"
    assert [e["text"] for e in (first_inline, first_floating)] == [f"[{inline_id}] Description: d", f"[{floating_id}]"]
    [second_id] = (m["media_id"] for m in second["metadata"]["media"])
    assert second["text"] == f"[link](https://l)[{second_id}]"
    assert len({inline_id, floating_id, second_id}) == 3
    assert second_floating["metadata"]["media"] == second["metadata"]["media"]
    assert ImageHandler.requested == ["/png"] * 3


def test_list_item_holding_only_an_image_keeps_its_marker(write_doc: Write, image_server: str) -> None:
    document = body(
        para(inline("i1"), "\n", bullet={"listId": "l"}),
        **inline_objects(i1=image(f"{image_server}/png")),
        lists=lists(l=[("DECIMAL", "")]),
    )
    text, picture = load(write_doc, document)
    media_id = picture["metadata"]["media"][0]["media_id"]
    assert (text["text"], picture["text"]) == (f"1. [{media_id}]", f"[{media_id}]")


@pytest.mark.parametrize(
    ("route", "settings"),
    [
        pytest.param("/404", {}, id="not-found"),
        pytest.param("/500", {}, id="server-error"),
        pytest.param("/slow", {"image_timeout": 0.3}, id="time-out"),
        pytest.param("/large", {"max_image_bytes": 1000}, id="declared-body-over-cap"),
        pytest.param("/endless", {"max_image_bytes": 100_000}, id="streamed-body-over-cap"),
        pytest.param("refused", {}, id="refused"),
        pytest.param("file:///etc/hostname", {}, id="file-scheme"),
        pytest.param("ftp://127.0.0.1/image.png", {}, id="ftp-scheme"),
    ],
)
def test_a_failed_download_leaves_no_trace_and_one_warning(
    write_doc: Write, image_server: str, route: str, settings: dict,
    caplog: pytest.LogCaptureFixture,
) -> None:
    if route == "refused":
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            url = f"http://127.0.0.1:{probe.getsockname()[1]}/png"
    else:
        url = image_server + route if route.startswith("/") else route
    document = body(
        para(inline("img-7"), "\n", bullet={"listId": "l"}),
        para("kept\n", bullet={"listId": "l"}),
        **inline_objects(**{"img-7": image(url)}),
        lists=lists(l=[("DECIMAL", "")]),
    )
    caplog.set_level(logging.WARNING, logger=LOGGER)
    assert [e["text"] for e in load(write_doc, document, **settings)] == ["1. kept"]
    [record] = caplog.records
    assert record.name == LOGGER and record.getMessage().startswith("Skipping image img-7: request failed — ")


def test_an_empty_body_is_skipped_without_a_warning(write_doc: Write, image_server: str, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.WARNING, logger=LOGGER)
    assert load(write_doc, body(para(inline("e"), "\n"), **inline_objects(e=image(f"{image_server}/empty")))) == []
    assert caplog.records == []


def test_default_image_cap() -> None:
    assert GoogleDocsJSONLoader().max_image_bytes == 50 * 1024 * 1024


def test_images_in_cells_keep_their_placeholder_but_no_media(write_doc: Write, image_server: str) -> None:
    cell_image = {"paragraph": {"elements": [run("x "), inline("c1")]}}
    covered_image = {"paragraph": {"elements": [inline("c2")]}}
    document = body(
        table([cell(cell_image, colspan=2), cell(covered_image)], ["a", "b"]),
        **inline_objects(c1=image(f"{image_server}/png"), c2=image(f"{image_server}/never")),
    )
    [element] = load(write_doc, document)
    [[first, second], _] = element["metadata"]["raw_table"]
    assert first == second and first.startswith("x [image_") and first.endswith("]")
    assert "media" not in element["metadata"]
    assert ImageHandler.requested == ["/png"]


def test_a_linked_chart_is_never_downloaded(write_doc: Write, image_server: str) -> None:
    chart = {**image(f"{image_server}/png", "Revenue"), "linkedContentReference": {"sheetsChartReference": {"spreadsheetId": "S"}}}
    [element] = load(write_doc, body(para(inline("c"), "\n"), **inline_objects(c=chart)))
    assert element["text"].startswith("[Revenue](") and element["structure"] == "uncategorized"
    assert ImageHandler.requested == []


def test_images_before_a_walk_error_are_fetched_then_the_error_is_raised(write_doc: Write, image_server: str) -> None:
    document = body(
        para(inline("i1"), "\n"),
        para({"richLink": {}}),
        para(inline("i2"), "\n"),
        **inline_objects(i1=image(f"{image_server}/png"), i2=image(f"{image_server}/after")),
    )
    with pytest.raises(KeyError, match="richLinkProperties"):
        load(write_doc, document)
    assert ImageHandler.requested == ["/png"]


def test_the_password_of_an_image_url_is_hidden_in_the_warning(
    write_doc: Write, image_server: str, caplog: pytest.LogCaptureFixture
) -> None:
    url = image_server.replace("http://", "http://alice:Sup3rSecret@") + "/404"
    caplog.set_level(logging.WARNING, logger=LOGGER)
    assert load(write_doc, body(para(inline("i1"), "\n"), **inline_objects(i1=image(url)))) == []
    [record] = caplog.records
    assert "alice:***@" in record.getMessage() and "Sup3rSecret" not in record.getMessage()


@pytest.mark.parametrize("route", ["/headers", "/body"], ids=["trickled-headers", "trickled-body"])
def test_an_image_that_trickles_in_is_dropped_at_the_deadline(write_doc: Write, route: str) -> None:
    # Every byte comes well within the read timeout; only the overall deadline ends the download.
    with TricklingPeer() as peer:
        path = write_doc(body(para("kept\n"), para(inline("i1"), "\n"), **inline_objects(i1=image(peer.url + route))))
        program = (
            "import logging, sys\n"
            f"logging.getLogger({LOGGER!r}).addHandler(logging.StreamHandler(sys.stdout))\n"
            "from kavo_ferrant.loader.google import GoogleDocsJSONLoader\n"
            f"elements = GoogleDocsJSONLoader(image_deadline=1).load({path!r})\n"
            "print([element['text'] for element in elements])\n"
        )
        result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    warning, texts = result.stdout.strip().split("\n")
    assert warning.startswith("Skipping image i1: request failed — it took longer than the deadline of 1 seconds")
    assert texts == "['kept']"


def test_image_downloads_have_a_finite_deadline_by_default_and_always() -> None:
    assert 0 < GoogleDocsJSONLoader().image_deadline <= 600
    for value in (None, 0, float("nan")):
        with pytest.raises(ValueError, match="^image_deadline must be a positive, finite number of seconds"):
            GoogleDocsJSONLoader(image_deadline=value)
