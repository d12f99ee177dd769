from __future__ import annotations

import logging
from typing import Any

import pytest
from kavo_core.utils.retry import RetryConfig

from kavo_ferrant.downloader.exceptions import RequestFailedError
from kavo_ferrant.downloader.retryable_downloader import RetryableDownloader


class Flaky(RetryableDownloader):
    NETWORK_RETRY_EXCEPTIONS = (ConnectionError,)

    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        return []


class KeepsBaseTuple(RetryableDownloader):
    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        return []


def failing_then(result: Any, errors: list[BaseException]) -> Any:
    calls: list[tuple[Any, ...]] = []

    def attempt(*args: Any, **kwargs: Any) -> Any:
        calls.append((args, kwargs))
        if errors:
            raise errors.pop(0)
        return result

    attempt.calls = calls  # type: ignore[attr-defined]
    return attempt


FAST = {"base_delay": 0.01, "max_delay": 0.05, "jitter": False}


def test_defaults_allow_four_attempts_with_growing_waits() -> None:
    downloader = Flaky()
    config = downloader.retry_config
    assert (config.max_retries, config.base_delay, config.max_delay, config.jitter, config.timeout) == (
        3, 1.0, 10.0, True, None,
    )
    assert config.retry_on_exceptions == (ConnectionError,)
    assert downloader._retry_executor.stop.max_attempt_number == 4
    assert downloader.logger.name == __name__


def test_mapping_and_record_keep_the_class_network_tuple_and_stay_unchanged() -> None:
    given = {"max_retries": 5, "retry_on_exceptions": (ValueError,)}
    record = RetryConfig(max_retries=2, retry_on_exceptions=(KeyError,))

    from_mapping = Flaky(given).retry_config
    from_record = Flaky(record).retry_config

    assert (from_mapping.max_retries, from_mapping.retry_on_exceptions) == (5, (ConnectionError,))
    assert given == {"max_retries": 5, "retry_on_exceptions": (ValueError,)}
    assert (from_record.max_retries, from_record.retry_on_exceptions) == (2, (ConnectionError,))
    assert record.retry_on_exceptions == (KeyError,)


def test_invalid_mapping_fails_construction() -> None:
    with pytest.raises(ValueError, match="max_retries"):
        Flaky({"max_retries": -1})


def test_retryable_failures_are_retried_with_a_warning_each(caplog: pytest.LogCaptureFixture) -> None:
    downloader = Flaky({"max_retries": 3, **FAST})
    attempt = failing_then("done", [ConnectionError("a"), ConnectionError("b")])

    with caplog.at_level(logging.WARNING, logger=__name__):
        assert downloader._retry_executor(attempt, 1, key="v") == "done"

    assert attempt.calls == [((1,), {"key": "v"})] * 3
    warnings = [record.getMessage() for record in caplog.records]
    assert [message.split(". Retrying")[0] for message in warnings] == [
        "Request failed on attempt 1/4",
        "Request failed on attempt 2/4",
    ]
    assert warnings[0].endswith("Error: a")


@pytest.mark.parametrize(
    ("downloader", "error", "attempts"),
    [
        pytest.param(Flaky({"max_retries": 0, **FAST}), ConnectionError("down"), 1, id="no-retries"),
        pytest.param(Flaky({"max_retries": 2, **FAST}), ConnectionError("down"), 3, id="retries-spent"),
        pytest.param(Flaky({"max_retries": 3, **FAST}), KeyError("other"), 1, id="not-retryable"),
        pytest.param(KeepsBaseTuple({"max_retries": 3, **FAST}), ConnectionError("down"), 1, id="empty-tuple"),
    ],
)
def test_the_attempt_error_propagates_unchanged(
    downloader: RetryableDownloader, error: BaseException, attempts: int, caplog: pytest.LogCaptureFixture
) -> None:
    attempt = failing_then("never", [error] * 5)
    with caplog.at_level(logging.WARNING), pytest.raises(type(error)) as raised:
        downloader._retry_executor(attempt)
    assert raised.value is error
    assert len(attempt.calls) == attempts
    assert len([r for r in caplog.records if "Request failed" in r.getMessage()]) == attempts - 1


def test_a_logger_set_by_the_subclass_stays() -> None:
    own = logging.getLogger("own.logger")

    class WithLogger(Flaky):
        def __init__(self) -> None:
            self.logger = own
            super().__init__()

    assert WithLogger().logger is own


def test_cleanup_removes_the_file_and_logs_what_it_cannot_remove(
    tmp_path: Any, caplog: pytest.LogCaptureFixture
) -> None:
    downloader = Flaky()
    partial = tmp_path / "partial.tmp"
    partial.write_bytes(b"half")
    downloader._cleanup_file_on_error(partial)
    downloader._cleanup_file_on_error(tmp_path / "missing.tmp")
    assert not partial.exists()

    stuck = tmp_path / "stuck"
    stuck.mkdir()  # a folder: os.remove refuses it
    with caplog.at_level(logging.WARNING):
        downloader._cleanup_file_on_error(stuck)
    assert stuck.exists()
    assert [r.getMessage().split(":")[0] for r in caplog.records] == [f"Failed to clean up file {stuck}"]


def test_request_failed_error_carries_code_message_and_cause() -> None:
    plain = RequestFailedError()
    assert (plain.code, plain.message) == (
        "KAVO-XRN-REQUEST-FAILED",
        "The request to the server failed. Please try again, or contact support if it keeps failing.",
    )
    try:
        raise OSError("socket closed")
    except OSError as caught:
        detailed = RequestFailedError("it broke", component="Flaky", error=caught)
    info = detailed.debug_info
    assert detailed.message == "it broke"
    assert (info["component"], info["error_type"], info["original_message"]) == ("Flaky", "OSError", "socket closed")
    assert "socket closed" in info["traceback"]


@pytest.mark.parametrize(
    ("retry_config", "low", "high"),
    [
        pytest.param(None, [1, 2, 4], [2, 3, 5], id="defaults-with-jitter"),
        pytest.param({"base_delay": 1, "max_delay": 3, "jitter": False}, [1, 2, 3], [1, 2, 3], id="capped-without-jitter"),
    ],
)
def test_waits_double_up_to_the_cap(
    monkeypatch: pytest.MonkeyPatch, caplog: pytest.LogCaptureFixture, retry_config: Any, low: list, high: list
) -> None:
    slept: list[float] = []
    monkeypatch.setattr("time.sleep", slept.append)
    with caplog.at_level(logging.WARNING), pytest.raises(ConnectionError):
        Flaky(retry_config)._retry_executor(failing_then(None, [ConnectionError("down")] * 4))
    assert all(a <= wait <= b for wait, a, b in zip(slept, low, high, strict=True))
    assert [f"Retrying in {wait:.2f}s" in r.getMessage() for r, wait in zip(caplog.records, slept, strict=True)] == [True] * 3
