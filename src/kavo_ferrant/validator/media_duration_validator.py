"""Fails an audio or video file that plays longer than a limit, measured by pymediainfo."""

from __future__ import annotations

from kavo_ferrant.validator.base_validator import BaseValidator, check_limit
from kavo_ferrant.validator.model.validator_input import ValidatorInput
from kavo_ferrant.validator.model.validator_result import ValidatorResult

_FAILURE = (
    "Media duration exceeded. Maximum allowed duration is {duration_max_duration_seconds} seconds."
)


class MediaDurationValidator(BaseValidator):
    def __init__(
        self,
        max_duration_seconds: float = 1800.0,
        stop_on_failure: bool = True,
        applicable_extensions: list[str] | None = None,
    ) -> None:
        self._validate_input(max_duration_seconds)
        super().__init__(stop_on_failure, applicable_extensions)
        self.max_duration_seconds = max_duration_seconds

    def _validate(self, file_validation_input: ValidatorInput) -> ValidatorResult:
        duration = self._get_duration_seconds(file_validation_input)
        params = {
            "duration_input_duration_seconds": duration,
            "duration_max_duration_seconds": self.max_duration_seconds,
        }
        return self._result(duration > self.max_duration_seconds, _FAILURE, params)

    def _get_duration_seconds(self, file_validation_input: ValidatorInput) -> float:
        try:
            from pymediainfo import MediaInfo
        except ImportError as error:
            raise ImportError(
                "Duration validation requires pymediainfo. "
                "Install the extra kavo-ferrant[audio] or kavo-ferrant[video]."
            ) from error
        media_info = MediaInfo.parse(file_validation_input.file.name)
        if media_info.general_tracks:
            duration = media_info.general_tracks[0].duration
            if duration not in (None, 0, ""):
                return float(duration) / 1000.0
        raise ValueError("No duration info found in file: " + file_validation_input.name)

    def _validate_input(self, max_duration_seconds: float) -> None:
        check_limit("max_duration_seconds", max_duration_seconds)
