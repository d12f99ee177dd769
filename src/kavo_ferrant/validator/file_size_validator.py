"""Fails a file whose size in bytes exceeds a limit."""

from __future__ import annotations

from kavo_ferrant.validator.base_validator import BaseValidator, check_limit
from kavo_ferrant.validator.model.validator_input import ValidatorInput
from kavo_ferrant.validator.model.validator_result import ValidatorResult

_FAILURE = "File size exceeded. Maximum allowed file size is {file_size_max_file_size} bytes."


class FileSizeValidator(BaseValidator):
    def __init__(
        self,
        max_file_size: int = 10485760,
        stop_on_failure: bool = True,
        applicable_extensions: list[str] | None = None,
    ) -> None:
        self._validate_input(max_file_size)
        super().__init__(stop_on_failure, applicable_extensions)
        self.max_file_size = max_file_size

    def _validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        size = file_validation_input.size
        params = {"file_size_input_file_size": size, "file_size_max_file_size": self.max_file_size}
        return self._result(size > self.max_file_size, _FAILURE, params)

    def _validate_input(self, max_file_size: int) -> None:
        check_limit("max_file_size", max_file_size)
