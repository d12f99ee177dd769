"""Coded errors of the downloaders."""

from __future__ import annotations

from kavo_ferrant.exceptions import BaseFerrantError


class InvalidInputError(BaseFerrantError):
    """Input or settings of a download are missing or not valid."""

    code = "KAVO-XRN-INVALID-INPUT"
    default_message = "Some of the given settings are missing or not valid. Please check them and try again."


class RequestFailedError(BaseFerrantError):
    """A remote call failed after all retries."""

    code = "KAVO-XRN-REQUEST-FAILED"
    default_message = "The request to the server failed. Please try again, or contact support if it keeps failing."


class IntegrationNotFoundError(BaseFerrantError):
    """The user has not connected the integration that the downloader needs."""

    code = "KAVO-XRN-INTEGRATION-NOT-FOUND"
    default_message = "The required integration is not connected to this account. Please connect it and try again."
