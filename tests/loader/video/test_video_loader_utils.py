from __future__ import annotations

import io
import logging
import subprocess
import sys
import textwrap

import numpy as np
import pytest
import soundfile as sf
from PIL import Image

from kavo_ferrant.loader.exception import VideoConversionError
from kavo_ferrant.loader.video import video_loader_utils
from kavo_ferrant.loader.video.video_loader_utils import (
    audio_to_bytes,
    convert_video_to_audio_bytes,
    extract_video_frame_at_timestamp,
    is_supported_video_file,
)


def decoded_wav(data: bytes) -> tuple[np.ndarray, int, str]:
    info = sf.info(io.BytesIO(data))
    samples, rate = sf.read(io.BytesIO(data), dtype="float32")
    return samples, rate, info.subtype


def dominant_frequency(samples: np.ndarray, rate: int) -> float:
    spectrum = np.abs(np.fft.rfft(samples))
    return float(np.fft.rfftfreq(samples.size, 1 / rate)[int(np.argmax(spectrum))])


# Frames


def test_frames_come_back_in_request_order_with_repeats(clips):
    frames = extract_video_frame_at_timestamp(clips["tone.webm"], [2.0, 1.0, 2.0])
    assert len(frames) == 3
    assert frames[0] == frames[2] != frames[1]
    for frame in frames:
        with Image.open(io.BytesIO(frame)) as picture:
            assert (picture.format, picture.size) == ("PNG", (64, 48))
    assert extract_video_frame_at_timestamp(clips["tone.webm"], []) == []


@pytest.mark.parametrize(("output_format", "image_format"), [("png", "PNG"), ("Jpeg", "JPEG"), ("jpg", "JPEG")])
def test_output_formats_are_matched_without_case(clips, output_format, image_format):
    (frame,) = extract_video_frame_at_timestamp(clips["tone.webm"], [1.5], output_format)
    assert Image.open(io.BytesIO(frame)).format == image_format


def test_a_relative_path_and_a_name_with_quotes_bangs_and_percent_signs(clips, monkeypatch):
    folder, name = clips["odd"].rsplit("/", 1)
    monkeypatch.chdir(folder)
    (frame,) = extract_video_frame_at_timestamp(name, [0])
    assert frame.startswith(b"\x89PNG")


@pytest.mark.parametrize(
    ("source_key", "timestamps", "output_format", "message"),
    [
        pytest.param(None, [1.0], "gif", "Unsupported output format: gif. Supported formats: ['PNG', 'JPEG', 'JPG']", id="format-before-file"),
        pytest.param(None, [1.0], "PNG", "Video file not found: /nowhere/absent.webm", id="missing-file"),
        pytest.param("tone.webm", [1.0, -0.5], "PNG", "Timestamps must be non-negative", id="negative"),
    ],
)
def test_checks_run_before_any_pipeline(clips, source_key, timestamps, output_format, message):
    source = clips[source_key] if source_key else "/nowhere/absent.webm"
    with pytest.raises(ValueError) as raised:
        extract_video_frame_at_timestamp(source, timestamps, output_format)
    assert str(raised.value) == message


def test_a_timestamp_past_the_end_fails_without_a_partial_list(clips):
    with pytest.raises(ValueError, match=r"^No frame available at 60.0s$"):
        extract_video_frame_at_timestamp(clips["tone.webm"], [1.0, 60.0])


def test_a_file_gstreamer_cannot_play_is_a_runtime_error(clips):
    with pytest.raises(RuntimeError, match="^GStreamer state change failed: "):
        extract_video_frame_at_timestamp(clips["text.mp4"], [0.0])


@pytest.mark.parametrize(
    ("key", "expected"),
    [("tone.webm", True), ("speech.mp4", True), ("two-tracks.mkv", True), ("mp4.txt", True), ("text.mp4", False)],
)
def test_the_video_probe_reads_the_content_not_the_name(clips, key, expected):
    assert is_supported_video_file(clips[key]) is expected


def test_the_video_probe_never_raises(caplog):
    with caplog.at_level(logging.DEBUG, logger=video_loader_utils.__name__):
        assert is_supported_video_file("/nowhere/absent.webm") is False
    assert any(message.startswith("Failed to validate video file /nowhere/absent.webm: ") for message in caplog.messages)


# Sound track


def test_a_tone_becomes_16_khz_mono_pcm_normalised_to_095(clips):
    samples, rate, subtype = decoded_wav(convert_video_to_audio_bytes(clips["tone.webm"]))
    assert (rate, subtype, samples.ndim) == (16000, "PCM_16", 1)
    assert np.max(np.abs(samples)) == pytest.approx(0.95, abs=0.002)
    assert dominant_frequency(samples, rate) == pytest.approx(440, abs=3)


def test_the_own_rate_unnormalised_and_resampled_lengths(clips):
    own, own_rate, _ = decoded_wav(convert_video_to_audio_bytes(clips["tone.webm"], target_sample_rate=None, normalize_audio=False))
    assert own_rate == 44100
    assert np.max(np.abs(own)) == pytest.approx(0.3, abs=0.02)
    resampled, _, _ = decoded_wav(convert_video_to_audio_bytes(clips["tone.webm"], normalize_audio=False))
    assert resampled.size == -(-own.size * 160 // 441)
    flac = convert_video_to_audio_bytes(clips["odd"], audio_format="flac")
    assert sf.info(io.BytesIO(flac)).format == "FLAC"


def test_silence_stays_silent_and_the_first_of_two_tracks_is_read(clips):
    silent, _, _ = decoded_wav(convert_video_to_audio_bytes(clips["silence.mkv"]))
    assert silent.size > 0 and not silent.any()
    first, rate, _ = decoded_wav(convert_video_to_audio_bytes(clips["two-tracks.mkv"]))
    assert dominant_frequency(first, rate) == pytest.approx(440, abs=3)


@pytest.mark.parametrize(
    ("key", "error", "message"),
    [
        pytest.param("pictures.webm", ValueError, "^No audio stream found in the video file$", id="no-sound-track"),
        pytest.param("text.mp4", VideoConversionError, r"^Video to audio conversion failed for '.*notes.mp4': GStreamer pipeline error: ", id="not-a-video"),
        pytest.param("folder", VideoConversionError, r"^Video to audio conversion failed for '.*': Failed to start GStreamer pipeline$", id="folder"),
        pytest.param("missing", FileNotFoundError, "^Video file not found: /nowhere/absent.webm$", id="missing"),
    ],
)
def test_sound_track_failures(clips, tmp_path, key, error, message):
    source = {"folder": str(tmp_path), "missing": "/nowhere/absent.webm"}.get(key) or clips[key]
    with pytest.raises(error, match=message):
        convert_video_to_audio_bytes(source)


def test_an_expired_wait_is_an_error_not_a_short_track(clips, monkeypatch):
    monkeypatch.setattr(video_loader_utils, "GSTREAMER_BUS_TIMEOUT_SECONDS", 0)
    with pytest.raises(VideoConversionError, match="Timed out after 0 s waiting for the end of the stream"):
        convert_video_to_audio_bytes(clips["tone.webm"])


@pytest.mark.parametrize(
    ("audio_format", "subtype", "message"),
    [
        ("AIFFX", None, "^Unsupported audio format: AIFFX. Available formats: ['AIFF', "),
        ("WAV", "pcm_16", "^Unsupported audio subtype: pcm_16. Available subtypes: ["),
        ("wav", "VORBIS", "^Incompatible format-subtype combination: WAV with VORBIS. Compatible subtypes for WAV: {'PCM_16': "),
    ],
)
def test_encoder_refusals(audio_format, subtype, message):
    with pytest.raises(ValueError) as raised:
        audio_to_bytes(np.zeros(8, dtype=np.float32), 16000, audio_format, subtype)
    assert str(raised.value).startswith(message.lstrip("^"))


def test_without_gstreamer_the_module_imports_and_its_operations_refuse(clips):
    script = textwrap.dedent(
        f"""
        import logging, sys
        logging.basicConfig(level=logging.WARNING, format="%(message)s")
        sys.modules["kavo_ferrant._media"] = None  # as if the media module had not been built
        from kavo_ferrant.loader.video import video_loader_utils as utils
        print("probe", utils.is_supported_video_file({clips["tone.webm"]!r}))
        for call in (lambda: utils.extract_video_frame_at_timestamp("/nowhere", [-1], "gif"), lambda: utils.convert_video_to_audio_bytes("/nowhere")):
            try:
                call()
            except ImportError as error:
                print("refused", error)
        """
    )
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, check=True)
    assert run.stderr.count("GStreamer is not available on Windows. Video processing functionality will not work. ") == 1
    lines = run.stdout.splitlines()
    assert lines[0] == "probe True"
    prefix = "refused GStreamer is not compatible with Windows in this environment. Video processing functionality is not available on Windows. Original error: "
    assert len(lines) == 3 and all(line.startswith(prefix) and "kavo_ferrant._media" in line for line in lines[1:])
