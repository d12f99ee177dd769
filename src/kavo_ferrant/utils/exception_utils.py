"""Keeps unexpected failures of public operations inside the family's error base."""

from __future__ import annotations

import functools
from collections.abc import Callable
from typing import Any, TypeVar

from kavo_core.exceptions import BaseError
from kavo_core.logging import LoggerManager

from kavo_ferrant.exceptions import UnexpectedError

logger = LoggerManager().get_logger(__name__)

Method = TypeVar("Method", bound=Callable[..., Any])


def normalize_errors(method: Method) -> Method:
    """Let family errors pass and turn any other failure into ``UnexpectedError``.

    The component named in the error is the class of the instance the operation runs on;
    nested wrapped operations convert a failure only once, in the innermost wrapper.
    """

    @functools.wraps(method)
    def wrapper(self: Any, *args: Any, **kwargs: Any) -> Any:
        try:
            return method(self, *args, **kwargs)
        except BaseError:
            raise
        except Exception as error:
            component = type(self).__name__
            logger.warning("An unexpected error occurred in %s: %s", component, error, exc_info=error)
            raise UnexpectedError(component=component, error=error) from error

    return wrapper  # type: ignore[return-value]
