"""Media helpers of the video loaders: key frames and sound tracks through GStreamer, and the video probe.

GStreamer is reached through the engine's media module, built only where GStreamer is installed;
without it the module still imports, warns once, and the GStreamer operations raise ImportError.
"""

from __future__ import annotations

import io
import os
from pathlib import Path
from typing import Any

import magic
import numpy as np
import soundfile as sf
from kavo_core.utils.logger_manager import LoggerManager
from scipy.signal import resample_poly

from kavo_ferrant.loader.exception import VideoConversionError

logger = LoggerManager().get_logger(__name__)

_GSTREAMER_AVAILABLE = False
_GSTREAMER_ERROR_MSG: str | None = None

try:
    from kavo_ferrant import _media as Gst  # noqa: N812 - the module's handle on GStreamer

    _started, _failure = Gst.initialise()
    if not _started:
        raise ImportError(_failure)
    _GSTREAMER_AVAILABLE = True
except (ImportError, ValueError) as error:
    _GSTREAMER_ERROR_MSG = str(error)
    logger.warning("GStreamer is not available on Windows. Video processing functionality will not work. ")

DEFAULT_SAMPLE_RATE = 16000
AUDIO_NORMALIZATION_FACTOR = 0.95
PCM_16_MAX_VALUE = 32767
INT16_TO_FLOAT_DIVISOR = 32768.0
GSTREAMER_MAX_BUFFERS = 1000
# How long the sound-track extraction waits for the end of the stream; an hour of video decodes
# its sound in well under a minute, and the bound only stops a pipeline that hangs.
GSTREAMER_BUS_TIMEOUT_SECONDS = 1800

_FORMAT_TO_ENCODER = {"PNG": "pngenc", "JPEG": "jpegenc", "JPG": "jpegenc"}
_NANOSECONDS = 1_000_000_000

SUPPORTED_VIDEO_MIME_TYPES = frozenset(
    {
        "video/x-msvideo",
        "video/x-matroska",
        "video/mp4",
        "video/x-ms-wmv",
        "video/x-ms-asf",
        "video/webm",
        "video/ogg",
        "video/mpeg",
        "video/3gpp",
        "video/quicktime",
        "video/x-flv",
        "video/mp2t",
        "application/ogg",
    }
)


def _check_gstreamer_availability() -> None:
    if not _GSTREAMER_AVAILABLE:
        raise ImportError(
            "GStreamer is not compatible with Windows in this environment. Video processing functionality "
            "is not available on Windows. Original error: " + str(_GSTREAMER_ERROR_MSG)
        )


def _ensure_gstapp_available() -> None:
    try:
        if not Gst.has_appsink():
            raise ImportError("the GStreamer app library's appsink cannot be made")
    except Exception as error:
        raise ImportError("PyGObject + GStreamer required") from error


def _validate_output_format(output_format: str) -> str:
    encoder = _FORMAT_TO_ENCODER.get(output_format.upper())
    if encoder is None:
        raise ValueError("Unsupported output format: " + output_format + ". Supported formats: " + str(list(_FORMAT_TO_ENCODER)))
    return encoder


def extract_video_frame_at_timestamp(video_source: str, timestamps: list[float], output_format: str = "PNG") -> list[bytes]:
    """The encoded key frame at each offset (seconds), in the order of `timestamps`."""
    _check_gstreamer_availability()
    _ensure_gstapp_available()
    encoder_name = _validate_output_format(output_format)
    if not os.path.isfile(video_source):
        raise ValueError("Video file not found: " + video_source)
    if any(ts < 0 for ts in timestamps):
        raise ValueError("Timestamps must be non-negative")
    timestamp_map: dict[float, list[int]] = {}
    for position, ts in enumerate(timestamps):
        timestamp_map.setdefault(ts, []).append(position)
    unique_sorted_timestamps = sorted(timestamp_map)
    uri = Path(os.path.abspath(video_source)).as_uri()
    frames, missing = Gst.extract_frames(uri, encoder_name, [int(ts * _NANOSECONDS) for ts in unique_sorted_timestamps])
    if missing is not None:
        raise ValueError("No frame available at " + str(unique_sorted_timestamps[missing]) + "s")
    results: dict[int, bytes] = {}
    for ts, frame_bytes in zip(unique_sorted_timestamps, frames, strict=True):
        for position in timestamp_map[ts]:
            results[position] = frame_bytes
    return [results[position] for position in range(len(timestamps))]


def is_supported_video_file(file_path: str) -> bool:
    """Whether libmagic reports one of the supported video MIME types for the file; never raises."""
    try:
        mime_type = magic.from_file(file_path, mime=True)
        if mime_type in SUPPORTED_VIDEO_MIME_TYPES:
            logger.debug("File " + file_path + " has supported video MIME type: " + mime_type)
            return True
        logger.debug("File " + file_path + " has MIME type: " + mime_type + " which is not supported")
        return False
    except Exception as error:
        logger.debug("Failed to validate video file " + file_path + ": " + str(error))
        return False


def convert_video_to_audio_bytes(
    video_path: str,
    target_sample_rate: int | None = DEFAULT_SAMPLE_RATE,
    normalize_audio: bool = True,
    audio_format: str = "WAV",
    audio_subtype: str | None = None,
) -> bytes:
    """The video's first sound track as one encoded mono audio file (16 kHz WAV by default)."""
    _check_gstreamer_availability()
    if not os.path.exists(video_path):
        raise FileNotFoundError("Video file not found: " + video_path)
    try:
        audio_data, original_rate = _extract_audio_with_gstreamer(video_path)
        if audio_data.size == 0:
            raise ValueError("No audio data found in the video file")
        final_rate = target_sample_rate if target_sample_rate is not None else original_rate
        if target_sample_rate is not None and target_sample_rate != original_rate:
            audio_data = _resample_audio(audio_data, original_rate, target_sample_rate)
        processed = _normalize_audio(audio_data, normalize_audio)
        return audio_to_bytes(processed, final_rate, audio_format, audio_subtype)
    except (ValueError, VideoConversionError):
        raise
    except Exception as error:
        raise VideoConversionError(video_path, str(error)) from error


def _extract_audio_with_gstreamer(video_path: str) -> tuple[np.ndarray, int]:
    try:
        samples, sample_rate, buffers, unmapped = Gst.extract_sound_track(video_path, GSTREAMER_BUS_TIMEOUT_SECONDS * _NANOSECONDS)
    except Gst.ConversionError as error:
        raise VideoConversionError(video_path, str(error)) from error
    if unmapped:
        logger.warning("Failed to map GStreamer buffer - audio sample may be incomplete")
    if buffers == 0:
        raise ValueError("No audio stream found in the video file")
    if sample_rate == 0:
        raise ValueError("Could not determine sample rate from audio stream")
    audio_data = samples.astype(np.float32) / np.float32(INT16_TO_FLOAT_DIVISOR)
    logger.debug("Extracted " + str(audio_data.size) + " audio samples at " + str(sample_rate) + " Hz")
    return audio_data, sample_rate


def _resample_audio(audio_data: np.ndarray, original_rate: int, target_rate: int) -> np.ndarray:
    if original_rate == target_rate:
        return audio_data
    return resample_poly(audio_data, target_rate, original_rate)


def _normalize_audio(audio_data: np.ndarray, normalize: bool = True) -> np.ndarray:
    if normalize:
        peak = float(np.max(np.abs(audio_data))) if audio_data.size else 0.0
        if peak > 0:
            audio_data = audio_data / peak * AUDIO_NORMALIZATION_FACTOR
    return audio_data.astype(np.float32)


def audio_to_bytes(audio_data: Any, sample_rate: int, audio_format: str = "WAV", subtype: str | None = None) -> bytes:
    """Encode float samples as an audio file of the format and subtype (None: the format's default)."""
    formats = sf.available_formats()
    subtypes = sf.available_subtypes()
    file_format = audio_format.upper()
    if file_format not in formats:
        raise ValueError("Unsupported audio format: " + file_format + ". Available formats: " + str(list(formats)))
    if subtype is None:
        subtype = sf.default_subtype(file_format)
    if subtype not in subtypes:
        raise ValueError("Unsupported audio subtype: " + subtype + ". Available subtypes: " + str(list(subtypes)))
    if not sf.check_format(file_format, subtype):
        raise ValueError(
            "Incompatible format-subtype combination: " + file_format + " with " + subtype
            + ". Compatible subtypes for " + file_format + ": " + str(sf.available_subtypes(file_format))
        )
    buffer = io.BytesIO()
    sf.write(buffer, audio_data, sample_rate, format=file_format, subtype=subtype)
    return buffer.getvalue()
