"""The validator contract: settings every validator has and the applicability test by extension."""

from __future__ import annotations

from abc import ABC, abstractmethod

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.utils.setting_checks import check_limit
from kavo_ferrant.validator.model.validator_input import ValidatorInput
from kavo_ferrant.validator.model.validator_result import ValidatorResult


__all__ = ["BaseValidator", "check_limit"]


class BaseValidator(ABC):
    def __init__(
        self, stop_on_failure: bool = False, applicable_extensions: list[str] | None = None
    ) -> None:
        self.stop_on_failure = stop_on_failure
        self.applicable_extensions = applicable_extensions
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        extension = file_validation_input.extension
        if self.applicable_extensions and extension not in self.applicable_extensions:
            self.logger.debug(
                "Skipping validation for " + extension + " because it is not applicable."
            )
            return ValidatorResult(is_valid=True, source_validator=type(self).__name__)
        return self._validate(file_validation_input)

    @abstractmethod
    def _validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        raise NotImplementedError("Subclasses must implement this method")

    def _result(self, failed: bool, message: str, params: dict[str, object]) -> ValidatorResult:
        """A result of this validator: the template as message only when the check failed."""
        return ValidatorResult(
            is_valid=not failed,
            source_validator=type(self).__name__,
            message=message if failed else "",
            params=params,
        )
