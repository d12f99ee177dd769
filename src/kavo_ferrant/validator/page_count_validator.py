"""Fails a PDF with more pages than a limit, counted by PyMuPDF."""

from __future__ import annotations

from kavo_ferrant.utils.setting_checks import check_reading_limits
from kavo_ferrant.validator.base_validator import BaseValidator, check_limit
from kavo_ferrant.validator.model.validator_input import ValidatorInput
from kavo_ferrant.validator.model.validator_result import ValidatorResult

_FAILURE = "Maximum number of pages exceeded. Maximum allowed number of pages is {page_count_max_pages}."


class PageCountValidator(BaseValidator):
    def __init__(
        self,
        max_pages: int = 100,
        stop_on_failure: bool = False,
        applicable_extensions: list[str] | None = None,
        max_reading_seconds: float | None = None,
        max_reading_memory_bytes: int | None = None,
    ) -> None:
        self._validate_input(max_pages)
        check_reading_limits(max_reading_seconds, max_reading_memory_bytes)
        super().__init__(stop_on_failure, applicable_extensions)
        self.max_pages = max_pages
        self.max_reading_seconds = max_reading_seconds
        self.max_reading_memory_bytes = max_reading_memory_bytes

    def _validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        file_validation_input.file.seek(0)
        if file_validation_input.extension != "pdf":
            raise NotImplementedError(
                "Page count validation is not supported for file type: "
                + file_validation_input.extension
            )
        from kavo_ferrant.loader.exceptions import UnreadablePDFError
        from kavo_ferrant.loader.pdf.pymupdf_bounds import read_in_worker, reading_limits

        data = file_validation_input.file.read()
        name, component = file_validation_input.name, type(self).__name__
        # Counted in the PyMuPDF loaders' warm reader, within their bounds of memory and time.
        limits = reading_limits(name, self, len(data))
        page_count, loop = read_in_worker(_page_count, (self.max_pages,), name, component, limits, data)
        if loop is not None:
            raise UnreadablePDFError(
                f"Cannot count the pages of {name!r}: its page tree holds {loop}. Save the file again with a PDF program.",
                component=component,
            )
        file_validation_input.file.seek(0)
        params = {"page_count_input_page_count": page_count, "page_count_max_pages": self.max_pages}
        return self._result(page_count > self.max_pages, _FAILURE, params)

    def _validate_input(self, max_pages: int) -> None:
        check_limit("max_pages", max_pages)


def _page_count(data: bytes, max_pages: int) -> tuple[int, str | None]:
    """The pages of the PDF whose bytes are `data` (the reader process counts them), and the loop its page
    tree holds, if any."""
    import pymupdf

    import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger)
    from kavo_ferrant.utils.pdf_page_tree import ReferenceLoopError, reachable_page_count

    with pymupdf.open(stream=data, filetype="pdf") as document:
        # The pdfminer loaders walk the page tree's kids whatever count it states, and read the file's page
        # objects when the tree yields none; the walk stops past the limit.
        try:
            return max(document.page_count, reachable_page_count(document, max_pages)), None
        except ReferenceLoopError as loop:
            return 0, str(loop)
