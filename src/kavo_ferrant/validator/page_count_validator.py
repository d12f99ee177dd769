"""Fails a PDF with more pages than a limit, counted by PyMuPDF."""

from __future__ import annotations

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
    ) -> None:
        self._validate_input(max_pages)
        super().__init__(stop_on_failure, applicable_extensions)
        self.max_pages = max_pages

    def _validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        file_validation_input.file.seek(0)
        if file_validation_input.extension != "pdf":
            raise NotImplementedError(
                "Page count validation is not supported for file type: "
                + file_validation_input.extension
            )
        import pymupdf

        import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger)

        from kavo_ferrant.loader.exceptions import UnreadablePDFError
        from kavo_ferrant.utils.pdf_page_tree import ReferenceLoopError, reachable_page_count

        with pymupdf.open(stream=file_validation_input.file.read(), filetype="pdf") as document:
            # The pdfminer loaders walk the page tree's kids whatever count it states, and read the file's page
            # objects when the tree yields none; the walk stops past the limit.
            try:
                page_count = max(document.page_count, reachable_page_count(document, self.max_pages))
            except ReferenceLoopError as loop:
                raise UnreadablePDFError(
                    f"Cannot count the pages of {file_validation_input.name!r}: its page tree holds {loop}. "
                    "Save the file again with a PDF program.",
                    component=type(self).__name__,
                ) from None
        file_validation_input.file.seek(0)
        params = {"page_count_input_page_count": page_count, "page_count_max_pages": self.max_pages}
        return self._result(page_count > self.max_pages, _FAILURE, params)

    def _validate_input(self, max_pages: int) -> None:
        check_limit("max_pages", max_pages)
