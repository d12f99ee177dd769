"""Runs several validators on one input, in insertion order, stopping after a failure that says so."""

from __future__ import annotations

from kavo_ferrant.validator.base_validator import BaseValidator
from kavo_ferrant.validator.model.validator_input import ValidatorInput
from kavo_ferrant.validator.model.validator_result import ValidatorResult


class PipelineValidator:
    def __init__(self) -> None:
        self.validators: list[BaseValidator] = []

    def add_validator(self, validator: BaseValidator) -> PipelineValidator:
        self.validators.append(validator)
        return self

    def validate(self, file_validation_input: ValidatorInput) -> list[ValidatorResult]:
        results: list[ValidatorResult] = []
        for validator in self.validators:
            result = validator.validate(file_validation_input)
            results.append(result)
            if not result.is_valid and validator.stop_on_failure:
                break
        return results
