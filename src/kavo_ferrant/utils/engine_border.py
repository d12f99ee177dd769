"""Clear errors where element values cannot cross into the engine.

The engine takes whole columns of element values (pages, boxes, texts). A value
that no engine type can hold makes the binding refuse the whole call with a
message that names neither the element nor the value; `EngineBorder` finds the
first such value and raises TypeError or OverflowError naming the element's
position, the field and the value: for a value of an element, the library's
`InvalidElementsError` (a TypeError, or `ElementValueOverflowError`, an
OverflowError too), as the steps' entry check raises. Calls that convert cost
nothing extra.
"""

from __future__ import annotations

import functools
import re
from collections.abc import Callable, Mapping
from typing import Any

from kavo_ferrant.exceptions import InvalidElementsError

_INT64 = range(-(2**63), 2**63)
_REFUSED = "incompatible function arguments"
_SIGNATURE = re.compile(r"def \w+\((?P<parameters>.*)\)(?: -> .*)?$")


class ElementValueOverflowError(InvalidElementsError, OverflowError):
    """A value of an element too large for the engine's number types."""


# What a refused value of an element raises, by the builtin error a value given alone raises.
_ELEMENT_ERRORS: dict[type[Exception], type[Exception]] = {
    TypeError: InvalidElementsError,
    OverflowError: ElementValueOverflowError,
}


class EngineBorder:
    """Calls the engine object's methods (or a module's functions), explaining refused values.

    `fields` names, per engine parameter, the element field it carries; unnamed
    parameters are reported under their own names. `step` ("PDFParser.parse")
    opens the message in place of the engine function's name.
    """

    def __init__(self, engine: Any, fields: Mapping[str, str] | None = None, step: str | None = None) -> None:
        self._engine = engine
        self._fields = dict(fields or {})
        self._step = step

    def __getattr__(self, name: str) -> Any:
        attribute = getattr(self._engine, name)
        signature = _signature_of(type(self._engine), name, attribute)
        if signature is None:
            return attribute
        checked = _checked(attribute, self._step or name, signature, self._fields)
        setattr(self, name, checked)
        return checked


def _signature_of(engine_type: type, name: str, attribute: Any) -> str | None:
    holder = getattr(engine_type, name, attribute)
    signatures = getattr(holder, "__nb_signature__", None)
    if isinstance(attribute, type) or not callable(attribute) or not signatures:
        return None
    return signatures[0][0]


def _checked(function: Callable[..., Any], name: str, signature: str, fields: dict[str, str]) -> Callable[..., Any]:
    @functools.wraps(function)
    def call(*args: Any, **kwargs: Any) -> Any:
        try:
            return function(*args, **kwargs)
        except TypeError as error:
            if _REFUSED not in str(error):
                raise
            problem = _first_refused_value(signature, args, kwargs, fields)
            if problem is None:
                raise
            raise problem(name) from None

    return call


def _parameters(signature: str) -> list[tuple[str, str]]:
    match = _SIGNATURE.match(signature)
    if match is None:
        return []
    parameters = []
    for part in _split_top_level(match["parameters"], ","):
        parameter, _, annotation = part.partition(":")
        parameter = parameter.strip()
        if parameter in ("self", "*", "/"):
            continue
        parameters.append((parameter, annotation.split("=")[0].strip()))
    return parameters


def _split_top_level(text: str, separator: str) -> list[str]:
    parts, depth, start = [], 0, 0
    for index, character in enumerate(text):
        if character == "[":
            depth += 1
        elif character == "]":
            depth -= 1
        elif depth == 0 and text.startswith(separator, index):
            parts.append(text[start:index])
            start = index + len(separator)
    parts.append(text[start:])
    return [part.strip() for part in parts if part.strip()]


class _Refused:
    def __init__(self, error: type[Exception], path: list[int], expected: str, value: Any) -> None:
        self.error, self.path, self.expected, self.value = error, path, expected, value
        self.field = ""

    def __call__(self, function: str) -> Exception:
        element, *inner = self.path or [None]
        where = f"element {element}" if element is not None else "the argument"
        field = self.field + "".join(f"[{index}]" for index in inner)
        error = self.error if element is None else _ELEMENT_ERRORS[self.error]
        return error(
            f"{function}: {where} has {field} = {_shown(self.value)}, which {self.expected}; "
            "fix or drop that value"
        )


def element_value_error(step: str, position: int, field: str, value: Any, expected: str) -> Exception:
    """The error that a value of an element refused by the engine raises, for a value that the
    step itself finds it cannot read ("is not a string")."""
    refused = _Refused(TypeError, [position], expected, value)
    refused.field = field
    return refused(step)


def _first_refused_value(
    signature: str, args: tuple[Any, ...], kwargs: dict[str, Any], fields: dict[str, str]
) -> _Refused | None:
    parameters = _parameters(signature)
    values = dict(zip((name for name, _ in parameters), args)) | kwargs
    for name, annotation in parameters:
        if name not in values:
            continue
        problem = _refusal(annotation, values[name], [])
        if problem is not None:
            problem.field = fields.get(name, name)
            return problem
    return None


def _refusal(annotation: str, value: Any, path: list[int]) -> _Refused | None:
    options = _split_top_level(annotation, "|")
    if len(options) > 1:
        if value is None and "None" in options:
            return None
        problems = [_refusal(option, value, path) for option in options if option != "None"]
        return None if any(problem is None for problem in problems) else problems[0]
    if annotation.endswith("]") and "[" in annotation:
        outer, _, inner = annotation[:-1].partition("[")
        if outer.endswith("Sequence") or outer == "list":
            return _sequence_refusal(inner, value, path)
        if outer == "tuple":
            return _tuple_refusal(_split_top_level(inner, ","), value, path)
        return None
    return _scalar_refusal(annotation, value, path)


def _sequence_refusal(item: str, value: Any, path: list[int]) -> _Refused | None:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        return _Refused(TypeError, path, "is not a list", value)
    for index, entry in enumerate(value):
        problem = _refusal(item, entry, [*path, index])
        if problem is not None:
            return problem
    return None


def _tuple_refusal(items: list[str], value: Any, path: list[int]) -> _Refused | None:
    if not isinstance(value, (list, tuple)) or len(value) != len(items):
        return _Refused(TypeError, path, f"is not a pair of {len(items)} values", value)
    for index, (item, entry) in enumerate(zip(items, value)):
        problem = _refusal(item, entry, [*path, index])
        if problem is not None:
            return problem
    return None


def _scalar_refusal(annotation: str, value: Any, path: list[int]) -> _Refused | None:
    if annotation == "int":
        if not isinstance(value, int):
            return _Refused(TypeError, path, "is not an integer", value)
        if value not in _INT64:
            return _Refused(OverflowError, path, "does not fit a 64-bit integer", value)
    elif annotation == "float":
        if not isinstance(value, (int, float)):
            return _Refused(TypeError, path, "is not a number", value)
        try:
            float(value)
        except OverflowError:
            return _Refused(OverflowError, path, "is too large for a floating-point number", value)
    elif annotation == "str" and not isinstance(value, str):
        return _Refused(TypeError, path, "is not a string", value)
    return None


def _shown(value: Any) -> str:
    text = repr(value)
    if len(text) <= 60:
        return text
    if isinstance(value, int):
        return f"{text[:20]}... ({len(text)} digits)"
    return f"{text[:57]}..."
