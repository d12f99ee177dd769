from __future__ import annotations

import logging

import pytest
from kavo_core.exceptions import BaseError

from kavo_ferrant.downloader.exceptions import IntegrationNotFoundError, InvalidInputError, RequestFailedError
from kavo_ferrant.exceptions import BaseFerrantError, InvalidElementsError, UnexpectedError
from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.parser.exceptions import InvalidConfigError
from kavo_ferrant.utils.exception_utils import normalize_errors

LOGGER = "kavo_ferrant.utils.exception_utils"


@pytest.mark.parametrize(
    ("error_class", "code", "default_message"),
    [
        pytest.param(
            UnexpectedError,
            "KAVO-XRN-UNEXPECTED",
            "The operation could not be completed because of an unexpected error. "
            "Please try again, or contact support if it keeps failing.",
            id="unexpected",
        ),
        pytest.param(
            InvalidElementsError,
            "KAVO-XRN-INVALID-ELEMENTS",
            "The elements are not a list of element dicts. Please pass the list a loader or parser gives.",
            id="invalid-elements",
        ),
        pytest.param(
            UnsupportedFileExtensionError,
            "KAVO-XRN-UNSUPPORTED-FILE-EXTENSION",
            "The file type is not supported. Please use a supported file type.",
            id="unsupported-file-extension",
        ),
        pytest.param(
            InvalidConfigError,
            "KAVO-XRN-INVALID-CONFIG",
            "The parser configuration is invalid. Please check the provided options.",
            id="invalid-config",
        ),
        pytest.param(
            InvalidInputError,
            "KAVO-XRN-INVALID-INPUT",
            "Some of the given settings are missing or not valid. Please check them and try again.",
            id="invalid-input",
        ),
        pytest.param(
            RequestFailedError,
            "KAVO-XRN-REQUEST-FAILED",
            "The request to the server failed. Please try again, or contact support if it keeps failing.",
            id="request-failed",
        ),
        pytest.param(
            IntegrationNotFoundError,
            "KAVO-XRN-INTEGRATION-NOT-FOUND",
            "The required integration is not connected to this account. Please connect it and try again.",
            id="integration-not-found",
        ),
    ],
)
def test_coded_error_codes_and_messages(error_class, code, default_message):
    assert issubclass(error_class, BaseFerrantError) and issubclass(error_class, BaseError)
    plain = error_class()
    assert (plain.code, plain.message, plain.default_message) == (code, default_message, default_message)
    assert plain.debug_info == {"class_name": error_class.__name__}
    given = error_class("Only PDF files are read.")
    assert (given.message, given.default_message) == ("Only PDF files are read.", default_message)


def test_invalid_config_error_is_also_a_value_error():
    with pytest.raises(ValueError):
        raise InvalidConfigError("bad option", component="ImageParser")


def test_debug_info_with_component_only():
    error = UnsupportedFileExtensionError(component="PyMuPDFLoader")
    assert error.debug_info == {"class_name": "UnsupportedFileExtensionError", "component": "PyMuPDFLoader"}


def test_debug_info_of_a_replaced_error_in_order():
    try:
        raise ConnectionError("refused")
    except ConnectionError as caught:
        error = RequestFailedError("HTTP 503", component="Fetcher", error=caught)
    info = error.debug_info
    assert list(info) == ["class_name", "component", "error_type", "original_message", "traceback"]
    assert info["error_type"] == "ConnectionError"
    assert info["original_message"] == "refused"
    assert info["traceback"].startswith("Traceback (most recent call last):\n")
    assert info["traceback"].endswith("ConnectionError: refused\n")


def test_debug_info_of_an_error_never_raised_and_with_empty_message():
    error = UnexpectedError(component="", error=KeyError())
    assert error.debug_info == {
        "class_name": "UnexpectedError",
        "component": "",
        "error_type": "KeyError",
        "original_message": "",
        "traceback": "KeyError\n",
    }


def test_error_root_is_abstract():
    with pytest.raises(TypeError, match="abstract"):
        BaseFerrantError("no code")


class Component:
    @normalize_errors
    def run(self, outcome, *, factor=1):
        """Run with an outcome."""
        if isinstance(outcome, BaseException):
            raise outcome
        return outcome * factor


class Derived(Component):
    pass


def test_wrapper_returns_result_and_logs_nothing(caplog):
    with caplog.at_level(logging.DEBUG, logger=LOGGER):
        assert Component().run(21, factor=2) == 42
    assert caplog.records == []


def test_wrapper_keeps_identity_of_the_operation():
    assert Component.run.__name__ == "run"
    assert Component.run.__qualname__ == "Component.run"
    assert Component.run.__doc__ == "Run with an outcome."
    assert Component.run.__wrapped__.__name__ == "run"


@pytest.mark.parametrize(
    "family_error",
    [
        pytest.param(UnsupportedFileExtensionError("nope"), id="ferrant-error"),
        pytest.param(UnexpectedError(), id="unexpected-error"),
    ],
)
def test_family_errors_pass_unchanged(caplog, family_error):
    class OtherFamilyError(BaseError):
        code = "OTHER"
        default_message = "other"

    for error in (family_error, OtherFamilyError()):
        with caplog.at_level(logging.DEBUG, logger=LOGGER), pytest.raises(BaseError) as caught:
            Component().run(error)
        assert caught.value is error
    assert caplog.records == []


def test_foreign_error_becomes_unexpected_error_naming_the_instance_class(caplog):
    with caplog.at_level(logging.WARNING, logger=LOGGER), pytest.raises(UnexpectedError) as caught:
        Derived().run(ValueError("boom"))

    [record] = caplog.records
    assert record.levelno == logging.WARNING
    assert record.getMessage() == "An unexpected error occurred in Derived: boom"
    assert isinstance(record.exc_info[1], ValueError)
    error = caught.value
    assert (error.code, error.message) == ("KAVO-XRN-UNEXPECTED", UnexpectedError.default_message)
    assert isinstance(error.__cause__, ValueError)
    assert list(error.debug_info) == ["class_name", "component", "error_type", "original_message", "traceback"]
    assert error.debug_info["class_name"] == "UnexpectedError"
    assert error.debug_info["component"] == "Derived"
    assert error.debug_info["error_type"] == "ValueError"
    assert error.debug_info["original_message"] == "boom"
    assert error.debug_info["traceback"].endswith("ValueError: boom\n")


def test_nested_wrappers_convert_once_in_the_innermost(caplog):
    class Inner:
        @normalize_errors
        def work(self):
            raise RuntimeError("deep")

    class Outer:
        @normalize_errors
        def work(self):
            return Inner().work()

    with caplog.at_level(logging.WARNING, logger=LOGGER), pytest.raises(UnexpectedError) as caught:
        Outer().work()
    assert caught.value.debug_info["component"] == "Inner"
    assert [record.getMessage() for record in caplog.records] == ["An unexpected error occurred in Inner: deep"]


def test_wrapped_constructor_names_its_class():
    class Parser:
        @normalize_errors
        def __init__(self, levels):
            self.levels = sorted(levels)

    with pytest.raises(UnexpectedError) as caught:
        Parser(5)
    assert caught.value.debug_info["component"] == "Parser"


@pytest.mark.parametrize("signal", [KeyboardInterrupt(), SystemExit(3)], ids=["interrupt", "exit"])
def test_interrupt_and_exit_pass_untouched(caplog, signal):
    with caplog.at_level(logging.DEBUG, logger=LOGGER), pytest.raises(BaseException) as caught:
        Component().run(signal)
    assert caught.value is signal
    assert caplog.records == []
