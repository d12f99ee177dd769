"""An image file through the loader and every image parser, as a pipeline runs them."""

from __future__ import annotations

import base64
import io

from media_files import half_black, picture, ztxt_broken_png
from PIL import Image

from kavo_ferrant.loader.image import ImageLoader
from kavo_ferrant.parser import MediaFilterParser, PipelineParser
from kavo_ferrant.parser.image import ImageMIMENormalizationParser, ImagePlainSmallFilterParser, ImagePngRepairParser


def test_image_files_through_the_loader_and_the_image_parsers(tmp_path):
    broken, repaired = ztxt_broken_png()
    files = {"broken.png": broken, "solid.jpg": picture(size=(40, 40), image_format="JPEG"), "contrast.gif": half_black(image_format="GIF")}
    loaded = []
    for name, data in files.items():
        (tmp_path / name).write_bytes(data)
        loaded += ImageLoader().load(str(tmp_path / name))
    svg_item = {"media_id": "image_svg", "media_type": "image", "media_content": "https://cdn.id/logo.svg", "media_content_type": "url"}
    loaded.append({"text": "[image_svg]", "structure": "image", "metadata": {**loaded[0]["metadata"], "media": [svg_item]}})

    pipeline = PipelineParser()
    for step in (ImagePngRepairParser(), ImageMIMENormalizationParser(), ImagePlainSmallFilterParser(), MediaFilterParser(["image/svg+xml"], [".svg"])):
        pipeline.add_parser(step)
    parsed = pipeline.parse(loaded)

    # The solid JPEG is plain and the SVG link is filtered; the repaired PNG and the contrasty GIF (now PNG) stay.
    assert [element["metadata"]["source"] for element in parsed] == ["broken.png", "contrast.gif"]
    first, second = (base64.b64decode(element["metadata"]["media"][0]["media_content"]) for element in parsed)
    assert first == repaired
    assert second.startswith(b"\x89PNG")
    assert Image.open(io.BytesIO(second)).size == (20, 10)
