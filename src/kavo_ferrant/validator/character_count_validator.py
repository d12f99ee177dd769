"""Fails a delimited or plain text file holding more characters than a limit, read incrementally."""

from __future__ import annotations

import codecs

from kavo_ferrant.loader.csv.pandas_loader import CSV_VARIANTS
from kavo_ferrant.validator.base_validator import BaseValidator, check_limit
from kavo_ferrant.validator.model.validator_input import ValidatorInput
from kavo_ferrant.validator.model.validator_result import ValidatorResult

_FAILURE = (
    "Maximum character limit exceeded. "
    "Maximum allowed character length is {character_count_max_character_length} characters."
)
_PLAIN_TEXT = "txt"


class CharacterCountValidator(BaseValidator):
    CHUNK_SIZE_BYTES = 131072

    def __init__(
        self,
        max_character_length: int = 500000,
        stop_on_failure: bool = False,
        applicable_extensions: list[str] | None = None,
    ) -> None:
        self._validate_input(max_character_length)
        super().__init__(stop_on_failure, applicable_extensions)
        self.max_character_length = max_character_length

    def _validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        file_validation_input.file.seek(0)
        extension = file_validation_input.extension
        if extension not in CSV_VARIANTS and extension != _PLAIN_TEXT:
            raise NotImplementedError(
                "Character length validation is not supported for file type: " + extension
            )
        total_chars, exceeded_limit = self._count_characters(file_validation_input)
        file_validation_input.file.seek(0)
        params = {
            "character_count_input_character_count": total_chars,
            "character_count_max_character_length": self.max_character_length,
        }
        return self._result(exceeded_limit, _FAILURE, params)

    def _count_characters(self, file_validation_input: ValidatorInput) -> tuple[int, bool]:
        decoder = codecs.getincrementaldecoder("utf-8")(errors="strict")
        read, limit = file_validation_input.file.read, self.max_character_length
        chunk_size = self.CHUNK_SIZE_BYTES
        total_chars = 0
        while chunk := read(chunk_size):
            total_chars += len(decoder.decode(chunk))
            if total_chars > limit:
                return total_chars, True
        total_chars += len(decoder.decode(b"", final=True))
        return total_chars, total_chars > limit

    def _validate_input(self, max_character_length: int) -> None:
        check_limit("max_character_length", max_character_length)
