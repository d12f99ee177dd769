"""Coded errors of the loaders."""

from __future__ import annotations

from kavo_ferrant.exceptions import BaseFerrantError


class UnsupportedFileExtensionError(BaseFerrantError):
    """A loader was given a file whose extension it does not read."""

    code = "KAVO-XRN-UNSUPPORTED-FILE-EXTENSION"
    default_message = "The file type is not supported. Please use a supported file type."
