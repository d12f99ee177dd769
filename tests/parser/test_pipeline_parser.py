from __future__ import annotations

from typing import Any

import pytest

from kavo_ferrant.exceptions import BaseFerrantError, UnexpectedError
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.exceptions import InvalidConfigError
from kavo_ferrant.parser.pipeline_parser import PipelineParser


class Recorder:
    """An unwrapped parser that records its calls and returns a new list."""

    def __init__(self, tag: str) -> None:
        self.tag = tag
        self.calls: list[tuple[Any, dict[str, Any]]] = []

    def parse(self, loaded_elements: Any, **kwargs: Any) -> Any:
        self.calls.append((loaded_elements, kwargs))
        return [*loaded_elements, self.tag]


class Failing:
    def __init__(self, error: Exception) -> None:
        self.error = error

    def parse(self, loaded_elements: Any, **kwargs: Any) -> Any:
        raise self.error


def test_empty_pipeline_returns_the_same_object() -> None:
    elements: list[Any] = []
    assert PipelineParser().parse(elements) is elements


def test_each_parser_gets_the_previous_result_and_the_same_keywords() -> None:
    first, second = Recorder("a"), Recorder("b")
    pipeline = PipelineParser()
    pipeline.add_parser(first)
    pipeline.add_parser(second)

    result = pipeline.parse(["x"], only_for_first=1, shared="s")

    assert result == ["x", "a", "b"]
    assert second.calls[0][0] is not first.calls[0][0]
    assert second.calls[0][0] == ["x", "a"]
    assert first.calls[0][1] == second.calls[0][1] == {"only_for_first": 1, "shared": "s"}


@pytest.mark.parametrize(
    "error",
    [InvalidConfigError("bad option", component="X"), UnexpectedError(component="X")],
    ids=["invalid-config", "unexpected"],
)
def test_family_errors_pass_unchanged_and_unlogged(error: BaseFerrantError, warnings_of_normalize) -> None:
    pipeline = PipelineParser()
    pipeline.add_parser(Failing(error))
    with pytest.raises(BaseFerrantError) as raised:
        pipeline.parse([])
    assert raised.value is error
    assert warnings_of_normalize.records == []


def test_foreign_error_of_an_unwrapped_parser_becomes_unexpected(warnings_of_normalize) -> None:
    after = Recorder("never")
    pipeline = PipelineParser()
    pipeline.add_parser(Failing(KeyError("text")))
    pipeline.add_parser(after)

    with pytest.raises(UnexpectedError) as raised:
        pipeline.parse([])

    assert raised.value.debug_info["component"] == "PipelineParser"
    assert isinstance(raised.value.__cause__, KeyError)
    assert after.calls == []
    assert [r.getMessage() for r in warnings_of_normalize.records] == [
        "An unexpected error occurred in PipelineParser: 'text'"
    ]


@pytest.mark.parametrize(
    ("parsers", "call"),
    [
        ([object()], lambda p: p.parse([])),
        ([Recorder("a")], lambda p: p.parse([], loaded_elements=[])),
        ([], lambda p: p.parse(loaded_elements=[])),
    ],
    ids=["object-without-parse", "loaded-elements-keyword", "missing-elements"],
)
def test_misuse_fails_as_unexpected(parsers: list[Any], call) -> None:
    pipeline = PipelineParser()
    for parser in parsers:
        pipeline.add_parser(parser)
    with pytest.raises(UnexpectedError):
        call(pipeline)


def test_invalid_config_error_is_coded_and_a_value_error() -> None:
    with pytest.raises(ValueError) as raised:
        raise InvalidConfigError("max must be positive", component="SomeParser")
    assert raised.value.code == "KAVO-XRN-INVALID-CONFIG"
    assert raised.value.message == "max must be positive"
    assert InvalidConfigError().message == InvalidConfigError.default_message


def test_base_parser_requires_parse() -> None:
    class NoParse(BaseParser):
        pass

    with pytest.raises(TypeError):
        BaseParser()  # type: ignore[abstract]
    with pytest.raises(TypeError):
        NoParse()  # type: ignore[abstract]
