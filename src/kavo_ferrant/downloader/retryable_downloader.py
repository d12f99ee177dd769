"""Retry layer of the downloaders that talk to a remote service."""

from __future__ import annotations

import logging
import os
from collections.abc import Mapping
from typing import Any, ClassVar

from kavo_core.logging import LoggerManager
from kavo_core.utils.retry import RetryConfig
from tenacity import (
    RetryCallState,
    Retrying,
    retry_if_exception,
    stop_after_attempt,
    wait_exponential,
    wait_exponential_jitter,
)

from kavo_ferrant.downloader.base_downloader import BaseDownloader
from kavo_ferrant.utils.url_credentials import hide_password

DEFAULT_MAX_RETRIES = 3
DEFAULT_TIMEOUT: float | None = None


class RetryableDownloader(BaseDownloader):
    """Runs each network attempt of a subclass under one retry policy per instance.

    Subclasses name their client's transient errors in ``NETWORK_RETRY_EXCEPTIONS`` and widen
    ``_should_retry`` with the HTTP statuses of ``RETRYABLE_HTTP_STATUS_CODES``.
    """

    NETWORK_RETRY_EXCEPTIONS: ClassVar[tuple[type[BaseException], ...]] = ()
    RETRYABLE_HTTP_STATUS_CODES: ClassVar[tuple[int, ...]] = (429, 500, 502, 503, 504)

    logger: logging.Logger | None = None

    def __init__(self, retry_config: RetryConfig | Mapping[str, Any] | None = None) -> None:
        if not self.logger:
            self.logger = LoggerManager().get_logger(type(self).__module__)
        self.retry_config = self._resolve_retry_config(retry_config)
        self._retry_executor = self._build_retry_executor()

    def _resolve_retry_config(self, retry_config: RetryConfig | Mapping[str, Any] | None) -> RetryConfig:
        network_errors = type(self).NETWORK_RETRY_EXCEPTIONS
        if retry_config is None:
            return RetryConfig.model_validate(
                {
                    "max_retries": DEFAULT_MAX_RETRIES,
                    "base_delay": 1.0,
                    "max_delay": 10.0,
                    "jitter": True,
                    "timeout": DEFAULT_TIMEOUT,
                    "retry_on_exceptions": network_errors,
                }
            )
        if isinstance(retry_config, Mapping):
            return RetryConfig.model_validate({**retry_config, "retry_on_exceptions": network_errors})
        return retry_config.model_copy(update={"retry_on_exceptions": network_errors})

    def _build_retry_executor(self) -> Retrying:
        config = self.retry_config
        attempts = config.max_retries + 1
        if config.jitter:
            wait = wait_exponential_jitter(initial=config.base_delay, max=config.max_delay)
        else:
            wait = wait_exponential(multiplier=config.base_delay, max=config.max_delay)

        def before_sleep(retry_state: RetryCallState) -> None:
            sleep = retry_state.next_action.sleep if retry_state.next_action else 0
            outcome = retry_state.outcome
            error = outcome.exception() if outcome is not None else None
            self.logger.warning(
                "Request failed on attempt %s/%s. Retrying in %.2fs. Error: %s",
                retry_state.attempt_number,
                attempts,
                sleep or 0,
                _hide_url_passwords(str(error), retry_state.args),
            )

        return Retrying(
            stop=stop_after_attempt(attempts),
            wait=wait,
            retry=retry_if_exception(self._should_retry),
            before_sleep=before_sleep,
            reraise=True,
        )

    def _should_retry(self, exc: BaseException) -> bool:
        return isinstance(exc, self.retry_config.retry_on_exceptions)

    def _cleanup_file_on_error(self, output_file: str | os.PathLike[str]) -> None:
        try:
            if os.path.exists(output_file):
                os.remove(output_file)
        except Exception as error:
            self.logger.warning("Failed to clean up file %s: %s", output_file, error)


def _hide_url_passwords(text: str, arguments: tuple[Any, ...]) -> str:
    """``text`` with the password of every URL among the attempt's arguments shown as ``***``."""
    for argument in arguments:
        if isinstance(argument, str):
            text = hide_password(text, argument)
    return text
