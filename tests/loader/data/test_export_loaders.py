from __future__ import annotations

import json
import logging
from pathlib import Path
from typing import Any

import pytest
from pydantic import ValidationError

import kavo_ferrant.loader.json as json_package
from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.json import QuilloJSONLoader, WaylineJSONLoader, WaylineScrapeJSONLoader

FILE_METADATA = {"loaded_datetime": "2024-05-01 10:00:00", "lang": "id", "source": "https://s/p", "source_type": "web"}


def write(tmp_path: Path, payload: Any, name: str = "export.json") -> str:
    path = tmp_path / name
    path.write_text(payload if isinstance(payload, str) else json.dumps(payload, ensure_ascii=False), encoding="utf-8")
    return str(path)


def scrape(content: Any) -> dict:
    return {"element_metadata": FILE_METADATA, "wayline_scrape_result": {"content": content}}


def test_package_exports_the_four_loaders_in_order() -> None:
    assert json_package.__all__ == ["JSONElementsLoader", "WaylineJSONLoader", "WaylineScrapeJSONLoader", "QuilloJSONLoader"]


@pytest.mark.parametrize(
    ("value", "text"),
    [
        (None, ""),
        ("a\nb", "a\nb"),
        (True, "True"),
        (10, "10"),
        (1.0, "1.0"),
        (1e16, "1e+16"),
        (0.00001, "1e-05"),
        ([True, None, "ä"], '[true, null, "ä"]'),
        ({"z": 1, "a": {"q": "\""}}, '{"z": 1, "a": {"q": "\\""}}'),
        (float("nan"), "nan"),
        ([float("inf")], "[Infinity]"),
    ],
)
def test_value_rule_is_shared(value: Any, text: str) -> None:
    for loader in (WaylineJSONLoader(), WaylineScrapeJSONLoader(), QuilloJSONLoader()):
        assert loader._normalize_value(value) == text


def test_data_export_rows_and_columns(tmp_path: Path) -> None:
    source = write(
        tmp_path,
        {"metadata": {"page": 1}, "data": [{"b": 1, "source_url": {"u": 1}}, "skip", None, {"a": "x", "b": None}]},
    )
    result = WaylineJSONLoader().load(source, loaded_elements=[{"text": "old"}])
    assert [e["text"] for e in result] == ['b: 1\nsource_url: {"u": 1}\na: ', "b: \nsource_url: \na: x"]
    first, second = (e["metadata"] for e in result)
    assert list(first) == ["source", "source_type", "loaded_datetime", "source_url", "raw_table"]
    assert (first["source"], first["source_type"], first["source_url"]) == ("export.json", "wayline", {"u": 1})
    assert first["raw_table"] == [["b", "source_url", "a"], ["1", '{"u": 1}', ""]]
    assert second["source_url"] is None
    assert first["loaded_datetime"] == second["loaded_datetime"]


def test_schema_orders_repeats_and_adds_columns(tmp_path: Path) -> None:
    source = write(tmp_path, {"data": [{"a": 1, "b": 2}]})
    [element] = WaylineJSONLoader().load(source, schema=["b", "zz", "b"], original_source="https://w/export")
    assert element["text"] == "b: 2\nzz: \nb: 2"
    assert element["metadata"]["source"] == "https://w/export"


@pytest.mark.parametrize(
    ("schema", "message"),
    [
        ([], "must be a non-empty list of strings"),
        (("a",), "must be a non-empty list of strings"),
        ("a", "must be a non-empty list of strings"),
        (["a", ""], "all keys must be non-empty strings"),
        (["a", 1], "all keys must be non-empty strings"),
    ],
)
def test_invalid_schema(tmp_path: Path, schema: Any, message: str) -> None:
    with pytest.raises(ValueError, match=message):
        WaylineJSONLoader().load(write(tmp_path, {"data": [{"a": 1}]}), schema=schema)
    assert WaylineJSONLoader().load(write(tmp_path, {"data": []}), schema=schema) == []


@pytest.mark.parametrize("payload", [{"data": []}, {}, {"data": [1, "x", None, []]}])
def test_export_without_rows(tmp_path: Path, payload: dict, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    source = write(tmp_path, payload)
    assert WaylineJSONLoader().load(source) == []
    assert [r.getMessage() for r in caplog.records] == [f"Loading Wayline JSON from source: {source}", f"No valid rows found in source: {source}"]


@pytest.mark.parametrize(("data", "kind"), [({"a": {}}, "object"), ("rows", "string"), (None, "null"), (3, "number"), (True, "boolean")])
def test_data_of_another_kind_is_a_malformed_export(tmp_path: Path, data: Any, kind: str) -> None:
    with pytest.raises(TypeError, match=f"data must be a list of records, got {kind}$"):
        WaylineJSONLoader().load(write(tmp_path, {"data": data}))


@pytest.mark.parametrize(
    ("payload", "error"),
    [("\ufeff{}", json.JSONDecodeError), ("[]", AttributeError), ('{"data": [{"a": NaN}]}', None)],
    ids=["bom", "array-top-level", "nan-accepted"],
)
def test_data_export_reader(tmp_path: Path, payload: str, error: type[Exception] | None) -> None:
    source = write(tmp_path, payload)
    if error is None:
        assert WaylineJSONLoader().load(source)[0]["text"] == "a: nan"
    else:
        with pytest.raises(error):
            WaylineJSONLoader().load(source)


def test_scrape_export_uses_the_files_metadata(tmp_path: Path) -> None:
    source = write(tmp_path, scrape([{"t": "A", "n": [1]}, {"x": True}]))
    result = WaylineScrapeJSONLoader().load(source, original_source="ignored")
    assert [e["text"] for e in result] == ["t: A\nn: [1]\nx: ", "t: \nn: \nx: True"]
    assert result[0]["metadata"] == {
        "source": "https://s/p", "source_type": "web", "loaded_datetime": "2024-05-01 10:00:00", "lang": "id",
        "raw_table": [["t", "n", "x"], ["A", "[1]", ""]],
    }
    assert list(result[0]["metadata"]) == ["source", "source_type", "loaded_datetime", "lang", "raw_table"]


@pytest.mark.parametrize(
    ("schema", "text", "header"),
    [([], "", []), (["", "t"], ": \nt: A", ["", "t"]), (("t", 5, "t"), "t: A\n5: \nt: A", ("t", 5, "t"))],
)
def test_scrape_schema_is_used_unchecked(tmp_path: Path, schema: Any, text: str, header: Any) -> None:
    [element] = WaylineScrapeJSONLoader().load(write(tmp_path, scrape([{"t": "A"}])), schema=schema)
    assert element["text"] == text
    assert element["metadata"]["raw_table"][0] == header


@pytest.mark.parametrize(
    ("payload", "message"),
    [
        ({}, "element_metadata must be a dict"),
        ({"element_metadata": FILE_METADATA}, "wayline_scrape_result must be a dict"),
        ({"element_metadata": FILE_METADATA, "wayline_scrape_result": []}, "wayline_scrape_result must be a dict"),
        (scrape([]), "content must be a non-empty list"),
        (scrape({"a": {}}), "content must be a non-empty list"),
        ({"element_metadata": FILE_METADATA, "wayline_scrape_result": {}}, "content must be a non-empty list"),
        (scrape([{"a": 1}, "x"]), "every content item must be a dict"),
    ],
)
def test_malformed_scrape_export(tmp_path: Path, payload: dict, message: str) -> None:
    with pytest.raises(ValueError, match=f"^Invalid Wayline Scrape JSON: {message}$"):
        WaylineScrapeJSONLoader().load(write(tmp_path, payload))


@pytest.mark.parametrize(
    ("metadata", "error"),
    [({"source": "s", "source_type": "t"}, ValidationError), ({**FILE_METADATA, "raw_table": []}, TypeError)],
)
def test_scrape_metadata_is_validated_not_overwritten(tmp_path: Path, metadata: dict, error: type[Exception]) -> None:
    payload = {"element_metadata": metadata, "wayline_scrape_result": {"content": [{"a": 1}]}}
    with pytest.raises(error):
        WaylineScrapeJSONLoader().load(write(tmp_path, payload))


PAGE = {
    "source": "https://q/page",
    "fetched_at": "2024-01-01T08:30:15.250+07:00",
    "metadata": {"title": "never read"},
    "html": "<p>never read</p>",
    "json": {"title": "A", "price": 10, "tags": ["x", "y"], "in_stock": True, "rating": 4.5, "note": None},
    "markdown": "# Page",
}


def test_quillo_page_gives_table_then_markdown(tmp_path: Path) -> None:
    table, text = QuilloJSONLoader().load(write(tmp_path, PAGE), loaded_elements=[{"text": "old"}])
    base = {"source": "https://q/page", "source_type": "quillo", "loaded_datetime": "2024-01-01 08:30:15"}
    assert table == {
        "text": 'title: A\nprice: 10\ntags: ["x", "y"]\nin_stock: True\nrating: 4.5\nnote: ',
        "structure": "table",
        "metadata": {**base, "raw_table": [list(PAGE["json"]), ["A", "10", '["x", "y"]', "True", "4.5", ""]]},
    }
    assert text == {"text": "# Page", "structure": "uncategorized", "metadata": base}


@pytest.mark.parametrize(
    ("settings", "structures"),
    [({"include_json": False}, ["uncategorized"]), ({"include_markdown": False}, ["table"])],
)
def test_quillo_switches(tmp_path: Path, settings: dict, structures: list[str]) -> None:
    page = {**PAGE, "json": [1]} if "include_json" in settings else PAGE
    result = QuilloJSONLoader(**settings).load(write(tmp_path, page), include_json=True, include_markdown=True)
    assert [e["structure"] for e in result] == structures


@pytest.mark.parametrize(
    ("changes", "source", "loaded"),
    [
        ({"source": "", "fetched_at": "2024-01-01"}, "page.json", "2024-01-01 00:00:00"),
        ({"fetched_at": "2024-03-05T23:59Z"}, "https://q/page", "2024-03-05 23:59:00"),
    ],
)
def test_quillo_source_and_fetch_time(tmp_path: Path, changes: dict, source: str, loaded: str) -> None:
    page = {k: v for k, v in {**PAGE, **changes}.items()}
    result = QuilloJSONLoader().load(write(tmp_path, page, name="page.json"))
    assert {(e["metadata"]["source"], e["metadata"]["loaded_datetime"]) for e in result} == {(source, loaded)}


@pytest.mark.parametrize("fetched_at", ["", "yesterday", 5])
def test_quillo_bad_fetch_time_fails(tmp_path: Path, fetched_at: Any, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    with pytest.raises((ValueError, TypeError)):
        QuilloJSONLoader().load(write(tmp_path, {**PAGE, "fetched_at": fetched_at}))
    assert len(caplog.records) == 1


def test_quillo_empty_page(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    source = write(tmp_path, {"json": {}, "markdown": "", "fetched_at": None})
    assert QuilloJSONLoader().load(source) == []
    assert caplog.records[-1].getMessage() == f"Loaded 0 element(s) from source: {source}"


@pytest.mark.parametrize("loader", [WaylineJSONLoader(), WaylineScrapeJSONLoader(), QuilloJSONLoader()], ids=type)
def test_extension_check(tmp_path: Path, loader: Any) -> None:
    with pytest.raises(UnsupportedFileExtensionError):
        loader.load(write(tmp_path, {}, name="export.txt"))
    assert isinstance(loader.load(write(tmp_path, {"data": [], **scrape([{"a": 1}])}, name="export.JSON")), list)
