"""Coded errors of the loaders."""

from __future__ import annotations

from kavo_ferrant.exceptions import BaseFerrantError


class UnsupportedFileExtensionError(BaseFerrantError):
    """A loader was given a file whose extension it does not read."""

    code = "KAVO-XRN-UNSUPPORTED-FILE-EXTENSION"
    default_message = "The file type is not supported. Please use a supported file type."


class TableTooLargeError(BaseFerrantError, ValueError):
    """A table would hold more cells than a loader makes for one table."""

    code = "KAVO-XRN-TABLE-TOO-LARGE"
    default_message = "The table is too large to load. Please split it into smaller tables."


class UnreadableWorkbookError(BaseFerrantError, ValueError):
    """A workbook's package lacks a part that its content needs."""

    code = "KAVO-XRN-UNREADABLE-WORKBOOK"
    default_message = "The workbook cannot be read. Please save it again with a spreadsheet program."


class UnreadableDelimitedTextError(BaseFerrantError, ValueError):
    """A delimited text file whose records cannot be read as a table."""

    code = "KAVO-XRN-UNREADABLE-DELIMITED-TEXT"
    default_message = "The delimited text file cannot be read as a table. Please check its quoting and separator."


class PackageTooLargeError(BaseFerrantError, ValueError):
    """An Office package that would unpack, or build, more than a loader reads from one file."""

    code = "KAVO-XRN-PACKAGE-TOO-LARGE"
    default_message = "The package is too large to load. Please check where it came from, or split the document."
