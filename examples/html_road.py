"""A web page through both HTML roads: flat elements with tag paths, and the nested tree's elements."""

from __future__ import annotations

import json
import tempfile
from collections import Counter
from pathlib import Path

from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.parser.html import HTMLFlatParser, HTMLNestedParser

PAGE = """<html><head><title>Peraturan terbaru</title><meta name="description" content="Ringkasan"></head>
<body><header><h1>Portal Peraturan</h1></header>
<h2>Undang-Undang Nomor 8 Tahun 2019</h2>
<p>Tentang <b>penyelenggaraan ibadah haji</b> dan <a href="/uu-8-2019.pdf">umrah</a>.</p>
<ol><li>Ketentuan umum</li><li>Asas dan tujuan<ul><li>keadilan</li><li>kemaslahatan</li></ul></li></ol>
<table><caption>Status</caption><thead><tr><th>Pasal</th><th>Status</th></tr></thead>
<tbody><tr><td rowspan="2">1-5</td><td>berlaku</td></tr><tr><td>diubah</td></tr></tbody></table>
<script>track();</script></body></html>"""


def show_html_road() -> None:
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "page.json"
        metadata = {"source": "https://peraturan.example/uu-8-2019", "source_type": "html",
                    "loaded_datetime": "2026-12-15 10:00:00"}
        path.write_text(json.dumps({"content": PAGE, "element_metadata": metadata}), encoding="utf-8")
        flat = HTMLFlatParser().parse(HTMLFlatLoader().load(str(path)))
        nested = HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))
    print("html flat road:", dict(Counter(element["structure"] for element in flat)))
    for element in flat:
        print(f"  {element['structure']:<10} {element['text'].splitlines()[0]}")
    print("html nested road:", len(nested), "elements,", dict(Counter(element["structure"] for element in nested)))
