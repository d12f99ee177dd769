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


class UnreadableFileError(BaseFerrantError, ValueError, abstract=True):
    """A loader cannot read a file: it is damaged, protected, or not of the kind its name says."""


class UnreadablePDFError(UnreadableFileError):
    """A PDF whose pages cannot be reached: its cross-reference table or page tree is broken."""

    code = "KAVO-XRN-UNREADABLE-PDF"
    default_message = "The PDF cannot be read. Please repair it, or save it again with a PDF program."


class UnreadableTextError(UnreadableFileError):
    """A file given as text that does not read as text."""

    code = "KAVO-XRN-UNREADABLE-TEXT"
    default_message = "The file cannot be read as text. Please check that it is a text file."


class UnreadableElementListError(UnreadableFileError):
    """A saved element list that cannot be read back."""

    code = "KAVO-XRN-UNREADABLE-ELEMENT-LIST"
    default_message = "The element list cannot be read. Please save it again as a JSON array of elements."


class UnreadableImageError(UnreadableFileError):
    """An image file that cannot be read."""

    code = "KAVO-XRN-UNREADABLE-IMAGE"
    default_message = "The image cannot be read. Please check that it is an image file."


class UnreadableExportError(UnreadableFileError):
    """A service's JSON export (a page, data or document export) that cannot be read."""

    code = "KAVO-XRN-UNREADABLE-EXPORT"
    default_message = "The export cannot be read. Please export the document again as JSON."


class PDFTooLargeError(BaseFerrantError, ValueError):
    """A PDF whose content streams inflate, or whose page tree holds, more than a loader reads from one file."""

    code = "KAVO-XRN-PDF-TOO-LARGE"
    default_message = "The PDF is too large to load. Please check where it came from, or split the document."


class TooManyElementsError(BaseFerrantError, ValueError):
    """A file that would give more elements than a loader makes from one file."""

    code = "KAVO-XRN-TOO-MANY-ELEMENTS"
    default_message = "The file gives too many elements to load. Please split it into smaller files."


class UnreadableWorkbookError(UnreadableFileError):
    """A workbook's package lacks a part that its content needs."""

    code = "KAVO-XRN-UNREADABLE-WORKBOOK"
    default_message = "The workbook cannot be read. Please save it again with a spreadsheet program."


class UnreadableDocumentError(UnreadableFileError):
    """A Word document cannot be read."""

    code = "KAVO-XRN-UNREADABLE-DOCUMENT"
    default_message = "The document cannot be read. Please open and save it again in a word processor."


class UnreadablePresentationError(UnreadableFileError):
    """A presentation cannot be read."""

    code = "KAVO-XRN-UNREADABLE-PRESENTATION"
    default_message = "The presentation cannot be read. Please open and save it again in a presentation program."


class EncryptedFileError(UnreadableFileError):
    """A file is encrypted or password-protected, so its content cannot be read."""

    code = "KAVO-XRN-ENCRYPTED-FILE"
    default_message = "The file is encrypted or password-protected. Please remove the protection and save it again."


class UnreadableDelimitedTextError(UnreadableFileError):
    """A delimited text file whose records cannot be read as a table."""

    code = "KAVO-XRN-UNREADABLE-DELIMITED-TEXT"
    default_message = "The delimited text file cannot be read as a table. Please check its quoting and separator."


class PackageTooLargeError(BaseFerrantError, ValueError):
    """An Office package that would unpack, or build, more than a loader reads from one file."""

    code = "KAVO-XRN-PACKAGE-TOO-LARGE"
    default_message = "The package is too large to load. Please check where it came from, or split the document."


class UnsupportedReaderVersionError(BaseFerrantError, RuntimeError):
    """An installed reader library lacks a name that a loader uses: another version than the one
    the loader is made for."""

    code = "KAVO-XRN-UNSUPPORTED-READER-VERSION"
    default_message = "The installed reader library is of a version this loader is not made for. Please install the version it names."


class TemporaryFolderError(OSError):
    """The temporary folder cannot take what a loader writes there (no space, no permission): the machine's
    fault, not the loaded file's. Keeps the system's error number; its file name is the folder."""
