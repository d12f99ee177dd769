"""Fails a PDF with more pages than a limit, counted by PyMuPDF."""

from __future__ import annotations

from kavo_ferrant.validator.base_validator import BaseValidator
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

        with pymupdf.open(stream=file_validation_input.file.read(), filetype="pdf") as document:
            page_count = document.page_count
        file_validation_input.file.seek(0)
        params = {"page_count_input_page_count": page_count, "page_count_max_pages": self.max_pages}
        return self._result(page_count > self.max_pages, _FAILURE, params)

    def _validate_input(self, max_pages: int) -> None:
        if max_pages <= 0:
            raise ValueError("max_pages must be greater than 0")
