from __future__ import annotations

import logging

import pytest
import soundfile as sf
from kavo_multimodal.constants import ModalityConverterApproach

from kavo_ferrant.loader.audio import AudioLoader

SPEECH_KEY = "speech-key-made-up-3e81"
VIDEO_LINK = "https://www.youtube.com/watch?v=abcdefghijk"


@pytest.fixture
def wav_file(tmp_path):
    path = tmp_path / "talk.wav"
    sf.write(path, [0.0, 0.5, -0.5, 0.0] * 4000, 16000)
    return str(path)


@pytest.fixture
def configs(speech, video_site):
    return [
        {"approach_type": ModalityConverterApproach.YOUTUBE, "kwargs": {"base_url": video_site.url}},
        {"approach_type": ModalityConverterApproach.WHISPER, "kwargs": {"base_url": speech.url + "/v1", "api_key": SPEECH_KEY}},
    ]


def test_the_default_configurations(monkeypatch):
    monkeypatch.delenv("OPENAI_API_KEY", raising=False)
    assert AudioLoader().default_converter_configs == [{"approach_type": "youtube"}, {"approach_type": "whisper"}]
    monkeypatch.setenv("OPENAI_API_KEY", "sk-made-up")
    assert AudioLoader().default_converter_configs[1] == {"approach_type": "whisper", "kwargs": {"api_key": "sk-made-up"}}
    monkeypatch.setenv("OPENAI_API_KEY", "")
    assert AudioLoader().default_converter_configs[1] == {"approach_type": "whisper"}


def test_a_video_link_is_answered_by_the_video_site(configs, video_site, speech):
    video_site.add_transcript("abcdefghijk", [{"text": "halo semua", "start": 0.5, "duration": 1.5}, {"text": "terima kasih", "start": 2.0, "duration": 1.0}])

    elements = AudioLoader(configs).load(VIDEO_LINK, loaded_elements=[{"text": "earlier"}])

    assert [(e["text"], e["metadata"]["start_time"], e["metadata"]["end_time"], e["metadata"]["lang_id"]) for e in elements] == [
        ("halo semua", 0.5, 2.0, "id"),
        ("terima kasih", 2.0, 3.0, "id"),
    ]
    assert list(elements[0]["metadata"]) == ["source", "source_type", "loaded_datetime", "start_time", "end_time", "lang_id"]
    assert {e["metadata"]["source_type"] for e in elements} == {"audio"}
    assert elements[0]["metadata"]["loaded_datetime"] == elements[1]["metadata"]["loaded_datetime"]
    assert speech.uploads == []


def test_a_local_file_falls_back_to_whisper(configs, speech, wav_file, caplog):
    speech.script([{"start": 0.0, "end": 1.0, "text": " satu"}], language="id")
    with caplog.at_level(logging.DEBUG, logger="AudioLoader"):
        (element,) = AudioLoader(configs).load(wav_file, original_source="https://example.id/talk.wav")
    assert (element["text"], element["metadata"]["source"]) == ("satu", "https://example.id/talk.wav")
    (upload,) = speech.uploads
    assert upload.key_accepted and upload.filename == "talk.wav" and upload.fields["model"] == "whisper-1"
    assert any(message.startswith("Audio to Text Converter: YouTubeAudioToText failed on " + wav_file + ": Not a video-site link") for message in caplog.messages)


def test_every_converter_failing_lists_each_failure(configs, wav_file):
    configs[1]["kwargs"]["api_key"] = "wrong-key"
    with pytest.raises(ValueError) as raised:
        AudioLoader(configs).load(wav_file)
    lines = str(raised.value).split("\n")
    assert lines[:2] == ["All Audio to Text Converters failed to process audio file: " + wav_file, "Details:"]
    assert lines[2].startswith("Audio to Text Converter: YouTubeAudioToText failed on ")
    assert lines[3].startswith("Audio to Text Converter: WhisperAudioToText failed on " + wav_file + ": The speech-to-text service answered 401")


def test_an_empty_list_for_one_call_is_refused(configs, wav_file):
    with pytest.raises(ValueError) as raised:
        AudioLoader(configs).load(wav_file, converter_configs=[])
    assert str(raised.value) == (
        "No audio to text converters provided for AudioLoader; cannot transcribe '" + wav_file + "'. Provide at least one audio to text converter."
    )


def test_fallback_keys_fill_only_missing_api_keys():
    loader = AudioLoader([], converter_api_keys={"whisper": "instance-key", "youtube": "site-key"})
    whisper = {"approach_type": ModalityConverterApproach.WHISPER}
    resolve = loader._resolve_converter_configs
    assert resolve([whisper], None)[0]["kwargs"] == {"api_key": "instance-key"}
    assert resolve([whisper], {"whisper": "call-key"})[0]["kwargs"] == {"api_key": "call-key"}
    assert resolve([whisper], {"whisper": ""})[0]["kwargs"] == {}
    assert resolve([{**whisper, "kwargs": {"api_key": None}}], None)[0]["kwargs"] == {"api_key": None}
    assert whisper == {"approach_type": "whisper"}
    with pytest.raises(KeyError, match="approach_type"):
        resolve([{"kwargs": {}}], None)


def test_converters_are_built_once_per_resolved_configuration(speech, wav_file, caplog):
    config = {"approach_type": ModalityConverterApproach.WHISPER, "kwargs": {"base_url": speech.url + "/v1"}}
    loader = AudioLoader([config], converter_api_keys={"whisper": SPEECH_KEY})
    loader.load(wav_file)
    with caplog.at_level(logging.DEBUG, logger="AudioLoader"):
        loader.load(wav_file)
    assert len(loader._converter_cache) == 1
    assert "Reusing cached converter for approach 'whisper'" in caplog.messages
    with pytest.raises(ValueError):
        loader.load(wav_file, converter_api_keys={"whisper": "other-key"})
    assert len(loader._converter_cache) == 2
    assert AudioLoader._make_converter_cache_key({"approach_type": "whisper"}) != AudioLoader._make_converter_cache_key(
        {"approach_type": "whisper", "kwargs": {"api_key": "k"}}
    )
