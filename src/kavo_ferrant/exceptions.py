"""The library's error root and its error for failures nobody foresaw."""

from __future__ import annotations

import pickle
import traceback
from typing import Any

from kavo_core.exceptions import BaseError, DebugInfo


class FerrantDebugInfo(DebugInfo, total=False):
    component: str


class BaseFerrantError(BaseError, abstract=True):
    """Root of the library's coded errors; concrete errors set ``code`` and ``default_message``."""

    def __init__(
        self,
        message: str | None = None,
        *,
        component: str | None = None,
        error: BaseException | None = None,
    ) -> None:
        debug_info: FerrantDebugInfo = {"class_name": type(self).__name__}
        if component is not None:
            debug_info["component"] = component
        if error is not None:
            debug_info["error_type"] = type(error).__name__
            debug_info["original_message"] = str(error)
            debug_info["traceback"] = "".join(traceback.format_exception(error))
        super().__init__(message, debug_info=debug_info)

    def __reduce__(self) -> tuple[Any, ...]:
        # The error it was raised from travels with it (from a worker process, say) when that one can.
        reduced = super().__reduce__()
        cause = self.__cause__
        if cause is None or not _pickles(cause):
            return reduced
        return (*reduced[:2], {**(reduced[2] if len(reduced) > 2 and reduced[2] else {}), "__cause__": cause})


def _pickles(value: object) -> bool:
    try:
        pickle.dumps(value)
    except Exception:  # noqa: BLE001  (whatever stops it, the value stays behind)
        return False
    return True


class UnexpectedError(BaseFerrantError):
    """An operation failed in a way the library did not foresee; the cause is in ``debug_info``."""

    code = "KAVO-XRN-UNEXPECTED"
    default_message = (
        "The operation could not be completed because of an unexpected error. "
        "Please try again, or contact support if it keeps failing."
    )


class InvalidElementsError(BaseFerrantError, ValueError, TypeError):
    """A chunker or parser was given something other than a list of element dicts, or element dicts whose
    values make no element record. A ``TypeError`` too, as the wrong kind of value that it mostly is."""

    code = "KAVO-XRN-INVALID-ELEMENTS"
    default_message = "The elements are not a list of element dicts. Please pass the list a loader or parser gives."
