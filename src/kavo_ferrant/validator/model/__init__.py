"""The records that validators read and return."""

from __future__ import annotations

from kavo_ferrant.validator.model.validator_input import ValidatorInput
from kavo_ferrant.validator.model.validator_result import ValidatorResult

__all__ = ["ValidatorInput", "ValidatorResult"]
