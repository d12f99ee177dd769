from __future__ import annotations

import logging

import pytest
from kavo_multimodal.constants import ModalityConverterApproach

from kavo_ferrant.loader.video import VideoTranscriptLoader

SPEECH_KEY = "speech-key-made-up-3e81"


@pytest.fixture
def whisper(speech):
    return {"approach_type": ModalityConverterApproach.WHISPER, "kwargs": {"base_url": speech.url + "/v1", "api_key": SPEECH_KEY}}


@pytest.mark.parametrize("clip", ["speech.webm", "speech.mp4"])
def test_a_speech_clip_is_sent_as_16_khz_mono_wav_and_comes_back_timed(clips, speech, whisper, clip):
    speech.script([{"start": 0.0, "end": 1.4, "text": " Selamat pagi."}, {"start": 1.4, "end": 3.3, "text": " Ini adalah rekaman percobaan."}])

    elements = VideoTranscriptLoader([whisper]).load(clips[clip], loaded_elements=[{"text": "earlier"}])

    (upload,) = speech.uploads
    assert upload.key_accepted
    assert upload.wav["rate"] == 16000 and upload.wav["channels"] == 1 and upload.wav["sample_width"] == 2
    assert upload.wav["frames"] / 16000 == pytest.approx(3.3, abs=0.4)
    assert [(e["text"], e["metadata"]["start_time"], e["metadata"]["end_time"]) for e in elements] == [
        ("Selamat pagi.", 0.0, 1.4),
        ("Ini adalah rekaman percobaan.", 1.4, 3.3),
    ]
    assert elements[0]["metadata"]["source"] == clip
    assert list(elements[0]["metadata"]) == ["source", "source_type", "loaded_datetime", "start_time", "end_time", "lang_id"]
    assert {(e["metadata"]["source_type"], e["metadata"]["lang_id"], e["metadata"]["loaded_datetime"]) for e in elements} == {
        ("video", "id", elements[0]["metadata"]["loaded_datetime"])
    }


def test_without_converters_the_error_names_the_video_not_its_sound(clips, speech):
    with pytest.raises(ValueError) as raised:
        VideoTranscriptLoader([]).load(clips["speech.webm"])
    assert str(raised.value) == (
        "No audio to text converters provided for VideoTranscriptLoader; cannot transcribe '"
        + clips["speech.webm"]
        + "'. Provide at least one audio to text converter."
    )
    assert len(str(raised.value)) < 300
    assert speech.uploads == []


def test_failures_report_the_payload_length_and_the_cache_is_reused(clips, speech, whisper, caplog):
    loader = VideoTranscriptLoader([whisper])
    wrong = {**whisper, "kwargs": {**whisper["kwargs"], "api_key": "wrong"}}
    with pytest.raises(ValueError) as raised:
        loader.load(clips["tone.webm"], converter_configs=[wrong, wrong])
    message = str(raised.value)
    head, details = message.split("\nDetails:\n")
    length = int(head.split("payload length: ")[1].split(" ")[0])
    assert length > 40_000
    assert details.split("\n") == [details.split("\n")[0]] * 2
    assert details.startswith(f"Audio to Text Converter: WhisperAudioToText failed (payload length: {length} bytes): ")
    with caplog.at_level(logging.DEBUG, logger="VideoTranscriptLoader"):
        assert loader.load(clips["tone.webm"], original_source="") and loader.load(clips["tone.webm"], original_source="https://v.id/x")[0]["metadata"]["source"] == "https://v.id/x"
    assert "Reusing cached converter for approach 'whisper'" in caplog.messages
    assert len(loader._converter_cache) == 2


@pytest.mark.parametrize(
    ("key", "error", "message"),
    [
        ("missing", FileNotFoundError, "Video file not found: /nowhere/clip.webm"),
        ("text.mp4", ValueError, "VideoLoader only supports video files compatible with GStreamer. Got: {}"),
        ("pictures.webm", ValueError, "No audio stream found in the video file"),
    ],
)
def test_files_it_refuses(clips, whisper, key, error, message):
    source = "/nowhere/clip.webm" if key == "missing" else clips[key]
    with pytest.raises(error) as raised:
        VideoTranscriptLoader([whisper]).load(source)
    assert str(raised.value) == message.format(source)


def test_the_default_configuration_reads_the_key_once(monkeypatch):
    monkeypatch.setenv("OPENAI_API_KEY", "sk-made-up")
    loader = VideoTranscriptLoader()
    monkeypatch.delenv("OPENAI_API_KEY")
    assert loader.default_converter_configs == [{"approach_type": "whisper", "kwargs": {"api_key": "sk-made-up"}}]
    assert VideoTranscriptLoader().default_converter_configs == [{"approach_type": "whisper"}]
