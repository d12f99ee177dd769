from __future__ import annotations

import hashlib
import json
from textwrap import dedent

import pytest
import yaml

from kavo_ferrant.chunker.table import CSV, HTML, MARKDOWN, YAML, TableChunker
from kavo_ferrant.loader.json import JSONElementsLoader

BASE = {"source": "fruit.pdf", "source_type": "pdf", "loaded_datetime": "2024-05-06 07:08:09"}
FRUIT = [["name", "qty"], ["apple", "3"], ["pear", "10"], ["plum", "7"], ["fig", "12"]]


def table(rows=FRUIT, upper="Table 1. Fruit", lower="Source: market", **metadata):
    return {
        "text": "text as loaded",
        "structure": "table",
        "metadata": {
            **BASE,
            "raw_table": rows,
            "upper_table_caption": upper,
            "lower_table_caption": lower,
            "page_number": 4,
            **metadata,
        },
    }


def texts(chunks):
    return [chunk["text"] for chunk in chunks]


def block(text):
    return dedent(text).strip("\n")


CUT_FRUIT = {
    MARKDOWN: (
        110,
        [
            block("""
                Table 1. Fruit

                |    | name   | qty   |
                |---:|:-------|:------|
                |  0 | apple  | 3     |

                Source: market
            """),
            block("""
                Table 1. Fruit

                |    | name   | qty   |
                |---:|:-------|:------|
                |  1 | pear   | 10    |
                |  2 | plum   | 7     |
                |  3 | fig    | 12    |

                Source: market
            """),
        ],
    ),
    CSV: (
        50,
        [
            "Table 1. Fruit\n\n,name,qty\n0,apple,3\n1,pear,10\n\nSource: market",
            "Table 1. Fruit\n\n,name,qty\n2,plum,7\n3,fig,12\n\nSource: market",
        ],
    ),
    HTML: (
        290,
        [
            block("""
                Table 1. Fruit

                <table border="1" class="dataframe">
                  <thead>
                    <tr style="text-align: right;">
                      <th></th>
                      <th>name</th>
                      <th>qty</th>
                    </tr>
                  </thead>
                  <tbody>
                    <tr>
                      <th>0</th>
                      <td>apple</td>
                      <td>3</td>
                    </tr>
                </tbody>
                </table>

                Source: market
            """),
            block("""
                Table 1. Fruit

                <table border="1" class="dataframe">
                  <thead>
                    <tr style="text-align: right;">
                      <th></th>
                      <th>name</th>
                      <th>qty</th>
                    </tr>
                  </thead>
                  <tbody>
                <tr>
                      <th>1</th>
                      <td>pear</td>
                      <td>10</td>
                    </tr>
                    <tr>
                      <th>2</th>
                      <td>plum</td>
                      <td>7</td>
                    </tr>
                    <tr>
                      <th>3</th>
                      <td>fig</td>
                      <td>12</td>
                    </tr>
                  </tbody>
                </table>

                Source: market
            """),
        ],
    ),
    YAML: (
        80,
        [
            "Table 1. Fruit\n\n- index: 0\n  name: apple\n  qty: '3'\nSource: market",
            "Table 1. Fruit\n\n\n- index: 1\n  name: pear\n  qty: '10'\n- index: 2\n  name: plum\n  qty: '7'\n"
            "Source: market",
            "Table 1. Fruit\n\n\n- index: 3\n  name: fig\n  qty: '12'\n\nSource: market",
        ],
    ),
}


@pytest.mark.parametrize("table_format", list(CUT_FRUIT))
def test_cut_table_repeats_captions_and_header_on_every_piece(table_format):
    chunk_size, expected = CUT_FRUIT[table_format]
    assert texts(TableChunker(chunk_size=chunk_size, table_format=table_format).chunk([table()])) == expected


WHOLE_FRUIT = {
    MARKDOWN: block("""
        Table 1. Fruit

        |    | 0     | 1   |
        |---:|:------|:----|
        |  0 | name  | qty |
        |  1 | apple | 3   |
        |  2 | pear  | 10  |
        |  3 | plum  | 7   |
        |  4 | fig   | 12  |

        Source: market
    """),
    CSV: "Table 1. Fruit\n\n,0,1\n0,name,qty\n1,apple,3\n2,pear,10\n3,plum,7\n4,fig,12\n\nSource: market",
    YAML: block("""
        Table 1. Fruit

        - index: 0
          name: apple
          qty: '3'
        - index: 1
          name: pear
          qty: '10'
        - index: 2
          name: plum
          qty: '7'
        - index: 3
          name: fig
          qty: '12'

        Source: market
    """),
}


@pytest.mark.parametrize("table_format", list(WHOLE_FRUIT))
def test_whole_table_shows_positional_labels_with_the_header_as_row_zero(table_format):
    assert texts(TableChunker(table_format=table_format).chunk([table()])) == [WHOLE_FRUIT[table_format]]


def test_whole_html_table_has_positional_labels():
    [chunk] = TableChunker(table_format=HTML).chunk([table()])
    assert "<th>0</th>\n      <th>1</th>" in chunk["text"]
    assert "<td>name</td>" in chunk["text"]


def test_whole_table_keeps_its_metadata_and_gets_the_relation_keys():
    [chunk] = TableChunker().chunk([table()])
    hashed = "Table 1. Fruit\n\n" + WHOLE_FRUIT[MARKDOWN].split("\n\n")[1] + "\n\nSource: market"
    file_id = hashlib.sha256(hashed.encode("utf-8")).hexdigest()
    assert chunk["structure"] == "table"
    assert chunk["metadata"] == {
        **table()["metadata"],
        "file_id": file_id,
        "chunk_id": f"{file_id}-TableChunker-4000-0-markdown-1",
        "previous_chunk": None,
        "next_chunk": None,
        "parent_chunk": None,
        "children_chunk": None,
        "order": 1.0,
    }


def test_pieces_hold_base_metadata_and_form_one_chain():
    chunks = TableChunker(chunk_size=80, table_format=YAML).chunk([table(original_file_metadata={"id": 9})])
    base_id = chunks[0]["metadata"]["chunk_id"][: -len("-1")]
    assert base_id.endswith("-TableChunker-80-0-yaml")
    assert [chunk["metadata"] for chunk in chunks] == [
        {
            **BASE,
            "original_file_metadata": {"id": 9},
            "file_id": chunks[0]["metadata"]["file_id"],
            "chunk_id": f"{base_id}-{position}",
            "previous_chunk": f"{base_id}-{position - 1}" if position > 1 else None,
            "next_chunk": f"{base_id}-{position + 1}" if position < 3 else None,
            "parent_chunk": None,
            "children_chunk": None,
            "order": float(position),
        }
        for position in (1, 2, 3)
    ]
    assert {chunk["structure"] for chunk in chunks} == {"table"}


def test_file_id_depends_on_rows_and_captions_only():
    ids = {
        TableChunker(chunk_size=size, table_format=table_format).chunk([table()])[0]["metadata"]["file_id"]
        for size, table_format in [(4000, MARKDOWN), (50, CSV), (80, YAML)]
    }
    assert len(ids) == 1
    assert TableChunker().chunk([table(lower="")])[0]["metadata"]["file_id"] not in ids


def test_size_limit_is_inclusive():
    [whole] = TableChunker().chunk([table()])
    length = len(whole["text"])
    # Exactly the size: the whole table, as rendered with position labels and its raw rows kept.
    chunk_id = whole["metadata"]["chunk_id"].replace("-TableChunker-4000-", f"-TableChunker-{length}-")
    assert TableChunker(chunk_size=length).chunk([table()]) == [
        {**whole, "metadata": {**whole["metadata"], "chunk_id": chunk_id}}
    ]
    cut = TableChunker(chunk_size=length - 1).chunk([table()])
    assert "|    | name   | qty   |" in cut[0]["text"]  # rendered again with the header row as labels
    assert "raw_table" not in cut[0]["metadata"]


def test_single_row_longer_than_the_size_stays_one_piece_with_base_metadata():
    [chunk] = TableChunker(chunk_size=10).chunk([table(rows=[["a long single row", "of cells"]])])
    assert chunk["text"] == "Table 1. Fruit\n\n|    | 0                 | 1        |\n|---:|:------------------|:---------|\n" \
        "|  0 | a long single row | of cells |\n\nSource: market"
    assert "raw_table" not in chunk["metadata"] and "page_number" not in chunk["metadata"]


def test_ragged_table_is_padded_when_cut():
    rows = [["name", "qty", "note"], ["apple"], ["pear", "10"], ["plum", "7", "ripe"]]
    chunks = TableChunker(chunk_size=40, table_format=CSV).chunk([table(rows=rows, upper="", lower="")])
    assert texts(chunks) == [",name,qty,note\n0,apple,,\n1,pear,10,", ",name,qty,note\n2,plum,7,ripe"]
    padded = [["name", "qty", "note"], ["apple", "", ""], ["pear", "10", ""], ["plum", "7", "ripe"]]
    whole_padded = TableChunker().chunk([table(rows=padded, upper="", lower="")])
    assert chunks[0]["metadata"]["file_id"] == whole_padded[0]["metadata"]["file_id"]


@pytest.mark.parametrize(
    ("table_format", "chunk_size", "expected"),
    [
        pytest.param(
            MARKDOWN,
            80,
            [
                "| name   | qty   |\n|:-------|:------|\n| apple  | 3     |\n| pear   | 10    |",
                "| name   | qty   |\n|:-------|:------|\n| plum   | 7     |\n| fig    | 12    |",
            ],
            id="markdown",
        ),
        pytest.param(CSV, 30, ["name,qty\napple,3\npear,10", "name,qty\nplum,7\nfig,12"], id="csv"),
    ],
)
def test_without_index_the_repeated_header_has_no_index_column(table_format, chunk_size, expected):
    chunks = TableChunker(chunk_size=chunk_size, table_format=table_format).chunk(
        [table(upper="", lower="")], is_table_need_index=False
    )
    assert texts(chunks) == expected


def test_without_index_the_repeated_html_header_has_no_index_cell():
    chunks = TableChunker(chunk_size=200, table_format=HTML).chunk([table(upper="", lower="")], is_table_need_index=False)
    assert len(chunks) == 3
    assert all("<th></th>" not in text and text.count("<th>") == 2 for text in texts(chunks))


def test_yaml_keeps_every_value_under_repeated_header_cells():
    rows = [["name", "name", "", ""], ["apple", "red", "3", "kg"]]
    [chunk] = TableChunker(table_format=YAML).chunk([table(rows=rows, upper="", lower="")])
    assert yaml.safe_load(chunk["text"]) == [{"index": 0, "name": "apple", "name_2": "red", "": "3", "_2": "kg"}]


@pytest.mark.parametrize(
    ("rows", "is_table_need_index", "records"),
    [
        pytest.param([["k", "v"], ["a", "1"]], True, [{"index": 0, "k": "a", "v": "1"}], id="header-row"),
        pytest.param([["k", "v"], ["a", "1"]], False, [{"k": "a", "v": "1"}], id="header-row-no-index"),
        pytest.param([["a", "1"]], True, [{"index": 0, 0: "a", 1: "1"}], id="single-row-positional-keys"),
        pytest.param([["index", "v"], ["x", "1"]], True, [{"index": "x", "v": "1"}], id="own-index-wins"),
    ],
)
def test_yaml_records(rows, is_table_need_index, records):
    [chunk] = TableChunker(table_format=YAML).chunk(
        [table(rows=rows, upper="", lower="")], is_table_need_index=is_table_need_index
    )
    assert yaml.safe_load(chunk["text"]) == records


def test_yaml_writes_non_ascii_as_is():
    [chunk] = TableChunker(table_format=YAML).chunk([table(rows=[["kota"], ["Yogyakarta — DIY"]], upper="", lower="")])
    assert chunk["text"] == "- index: 0\n  kota: Yogyakarta — DIY"


def test_empty_captions_leave_no_blank_lines_and_incoming_text_is_dropped():
    for table_format, size in [(MARKDOWN, 60), (CSV, 30), (HTML, 200), (YAML, 40)]:
        chunks = TableChunker(chunk_size=size, table_format=table_format).chunk([table(upper="", lower="")])
        assert all(text == text.strip() and "text as loaded" not in text for text in texts(chunks))


@pytest.mark.parametrize(
    "elements",
    [
        pytest.param([], id="empty"),
        pytest.param([table(), table()], id="two-tables"),
        pytest.param([{**table(), "structure": "paragraph"}], id="not-a-table"),
    ],
)
def test_only_a_single_table_is_accepted(elements):
    with pytest.raises(ValueError, match="^Table Chunker only accepts a single table element as input.$"):
        TableChunker().chunk(elements)


@pytest.mark.parametrize("table_format", ["xml", "Markdown"])
def test_unsupported_format_is_rejected_at_construction(table_format):
    with pytest.raises(ValueError, match=f"^Unsupported table format: {table_format}$"):
        TableChunker(table_format=table_format)


def test_caller_dicts_are_not_changed():
    element = table(rows=[["a", "b"], ["1"]])
    snapshot = {**element, "metadata": {**element["metadata"], "raw_table": [["a", "b"], ["1"]]}}
    TableChunker(chunk_size=10).chunk([element])
    assert element == snapshot


# An element list read from JSON may hold any JSON value in a cell, the header row's included.
HEADER_OF_VALUES = [[["kota", "provinsi"], {"satuan": "jiwa"}, "tahun"], ["Bandung", "2.4", "2020"], ["Medan", "2.5", "2020"]]


@pytest.mark.parametrize("table_format", [MARKDOWN, CSV, HTML, YAML])
@pytest.mark.parametrize("chunk_size", [4000, 40], ids=["whole", "cut"])
def test_a_header_row_of_lists_and_mappings_read_from_json_is_rendered_in_every_format(tmp_path, table_format, chunk_size):
    path = tmp_path / "elements.json"
    path.write_text(json.dumps([table(rows=HEADER_OF_VALUES, upper="", lower="")]), encoding="utf-8")
    chunks = TableChunker(chunk_size=chunk_size, table_format=table_format).chunk(JSONElementsLoader().load(str(path)))
    rendered = "\n".join(texts(chunks))
    assert "Bandung" in rendered and "Medan" in rendered
    # Each label as the Markdown rendering writes it.
    labels = ["['kota', 'provinsi']", "{'satuan': 'jiwa'}", "tahun"]
    if table_format == YAML and chunk_size == 4000:
        assert yaml.safe_load(rendered) == [
            {"index": position, **dict(zip(labels, row))} for position, row in enumerate(HEADER_OF_VALUES[1:])
        ]
    elif table_format == YAML:
        assert "'[''kota'', ''provinsi'']'" in rendered and "'{''satuan'': ''jiwa''}'" in rendered
    elif chunk_size == 40:
        assert all(label in rendered for label in labels)
