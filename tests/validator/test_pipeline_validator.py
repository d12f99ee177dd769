from __future__ import annotations

import io

import pytest

from kavo_ferrant.validator import (
    CharacterCountValidator,
    FileSizeValidator,
    PageCountValidator,
    PipelineValidator,
)
from kavo_ferrant.validator.base_validator import BaseValidator
from kavo_ferrant.validator.model import ValidatorInput, ValidatorResult


class Fixed(BaseValidator):
    """Answers a fixed verdict and records the inputs it was handed."""

    def __init__(self, valid: bool, stop: bool, applicable: list[str] | None = None) -> None:
        super().__init__(stop, applicable)
        self.valid = valid
        self.inputs: list[ValidatorInput] = []

    def _validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        self.inputs.append(file_validation_input)
        return ValidatorResult(is_valid=self.valid, source_validator=type(self).__name__)


PASS, FAIL, FAIL_STOP, PASS_STOP = (True, False), (False, False), (False, True), (True, True)
SKIPPED_STOP = (False, True, ["pdf"])


@pytest.mark.parametrize(
    ("steps", "verdicts"),
    [
        ([], []),
        ([FAIL, PASS], [False, True]),
        ([FAIL_STOP, PASS], [False]),
        ([PASS, FAIL_STOP, PASS], [True, False]),
        ([PASS_STOP, PASS], [True, True]),
        ([SKIPPED_STOP, PASS], [True, True]),
    ],
    ids=["empty", "fail-goes-on", "fail-stops", "stops-mid-way", "pass-never-stops", "skip-never-stops"],
)
def test_pipeline_order_and_early_stop(steps: list[tuple], verdicts: list[bool]) -> None:
    validators = [Fixed(*step) for step in steps]
    pipeline = PipelineValidator()
    for validator in validators:
        pipeline.add_validator(validator)
    item = ValidatorInput(name="a.txt", extension="txt", size=0, file=io.BytesIO(b""))
    assert [r.is_valid for r in pipeline.validate(item)] == verdicts
    assert all(v.inputs[0] is item for v in validators if v.inputs)
    assert all(not v.inputs for v in validators[len(verdicts) :])


def test_concrete_defaults_decide_who_stops() -> None:
    big_text = ValidatorInput(name="a.txt", extension="txt", size=20, file=io.BytesIO(b"x" * 20))
    counting_first = (
        PipelineValidator()
        .add_validator(CharacterCountValidator(5))
        .add_validator(PageCountValidator(applicable_extensions=["pdf"]))
        .add_validator(FileSizeValidator(10))
        .add_validator(CharacterCountValidator(50))
    )
    results = counting_first.validate(big_text)
    assert [(r.source_validator, r.is_valid) for r in results] == [
        ("CharacterCountValidator", False),
        ("PageCountValidator", True),
        ("FileSizeValidator", False),
    ]


def test_same_validator_twice_and_fresh_lists() -> None:
    validator = Fixed(True, False)
    pipeline = PipelineValidator().add_validator(validator).add_validator(validator)
    item = ValidatorInput(name="a", extension="", size=0, file=io.BytesIO(b""))
    first, second = pipeline.validate(item), pipeline.validate(item)
    assert [r.source_validator for r in first] == ["Fixed", "Fixed"]
    assert first is not second and first == second


def test_errors_reach_the_caller_and_non_validators_fail_late() -> None:
    item = ValidatorInput(name="a.json", extension="json", size=0, file=io.BytesIO(b""))
    after = Fixed(True, False)
    with pytest.raises(NotImplementedError):
        PipelineValidator().add_validator(CharacterCountValidator()).add_validator(after).validate(item)
    assert after.inputs == []
    pipeline = PipelineValidator().add_validator(object())  # type: ignore[arg-type]
    with pytest.raises(AttributeError):
        pipeline.validate(item)
