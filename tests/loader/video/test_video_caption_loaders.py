"""A clip captioned through the language-model stand-in, then expanded by the granularity parser."""

from __future__ import annotations

import base64
import copy
import io
import logging

import pytest
from kavo_multimodal.modality_converter.video_to_text.video_to_caption import HybridPreset, HybridVideoToCaption
from PIL import Image

from kavo_ferrant.loader.video import MultiModelVideoCaptionLoader, VideoCaptionLoader
from kavo_ferrant.parser.video import VideoCaptionGranularityParser

MODEL = "local/vision"
MODEL_KEY = "lm-key-vision"
SPEECH_KEY = "speech-key-made-up-3e81"

# Segment A: keyframes at 2.0 and 1.0 s; segment B: a negative offset (no image) and 2.0 s again.
CAPTIONS = {
    "summary": "A ball bounces across the picture.",
    "segments": [
        {"segment_caption": ["The ball enters.", "It bounces."], "keyframes": [{"time_offset": 2.0, "caption": "ball left"}, {"time_offset": 1.0, "caption": "ball up"}]},
        {"segment_caption": ["The ball leaves."], "keyframes": [{"time_offset": -1.0, "caption": "before"}, {"time_offset": 2.0, "caption": "ball right"}]},
        {"segment_caption": [], "keyframes": []},
    ],
}


def captioner(lm) -> HybridVideoToCaption:
    return HybridVideoToCaption.from_preset(
        HybridPreset.E2E_LM_ONLY,
        video_captioner_kwargs={"lm_invoker_kwargs": {"model_id": MODEL, "credentials": MODEL_KEY, "config": {"base_url": lm.url + "/v1"}}},
    )


def pictures(element: dict) -> list[bytes]:
    return [base64.b64decode(item["media_content"]) for item in element["metadata"]["media"]]


def test_a_clip_is_captioned_with_its_keyframe_pictures(lm, clips):
    lm.add_rule(model=MODEL, contains="Video file: tone.webm", json=CAPTIONS)

    (video,) = VideoCaptionLoader(captioner(lm)).load(clips["tone.webm"], loaded_elements=[{"text": "earlier"}])

    assert (video["text"], video["structure"]) == (CAPTIONS["summary"], "video")
    assert list(video["metadata"]) == ["source", "source_type", "loaded_datetime", "video_summary", "segments", "media"]
    assert video["metadata"]["source"] == "tone.webm"
    assert [len(segment["keyframes"]) for segment in video["metadata"]["segments"]] == [2, 2, 0]
    images = pictures(video)
    assert len(images) == 3
    assert images[0] == images[2] != images[1]
    assert all(Image.open(io.BytesIO(image)).format == "PNG" for image in images)
    assert len({item["media_id"] for item in video["metadata"]["media"]}) == 3
    assert "[" not in video["text"]

    per_segment = VideoCaptionLoader(captioner(lm), segment_level_elements=True).load(clips["tone.webm"], original_source="https://v.id/tone")
    assert [element["text"] for element in per_segment] == ["The ball enters. It bounces.", "The ball leaves.", ""]
    assert [len(element["metadata"]["media"]) for element in per_segment] == [2, 1, 0]
    assert {element["metadata"]["source"] for element in per_segment} == {"https://v.id/tone"}
    assert VideoCaptionLoader(captioner(lm), True).load(clips["tone.webm"], segment_level_elements=None)[0]["text"] == CAPTIONS["summary"]


def test_frames_that_cannot_be_grabbed_leave_the_captions(lm, clips, caplog):
    lm.add_rule(model=MODEL, json={"summary": "late", "segments": [{"segment_caption": ["end"], "keyframes": [{"time_offset": 90.0}]}]})
    with caplog.at_level(logging.WARNING, logger="VideoCaptionLoader"):
        (video,) = VideoCaptionLoader(captioner(lm)).load(clips["tone.webm"])
    assert video["metadata"]["media"] == []
    assert "Failed to extract frames for video segments: No frame available at 90.0s" in caplog.messages


def test_the_multi_model_loader_and_the_granularity_parser(lm, clips):
    # The time offsets come normalised to the duration (3 s) for the model-only preset.
    normalised = copy.deepcopy(CAPTIONS)
    for segment in normalised["segments"]:
        for keyframe in segment["keyframes"]:
            keyframe["time_offset"] = keyframe["time_offset"] / 3
    lm.add_rule(model=MODEL, contains="fraction of the video's duration", json=normalised)
    loader = MultiModelVideoCaptionLoader(model_api_keys={MODEL: MODEL_KEY})

    elements = loader.load(
        clips["tone.webm"],
        preset_name=HybridPreset.E2E_LM_ONLY,
        video_captioner_kwargs={"model_id": MODEL, "lm_invoker_kwargs": {"config": {"base_url": lm.url + "/v1"}}},
        segment_level_elements=True,
    )
    assert [element["text"] for element in elements] == ["The ball enters. It bounces.", "The ball leaves."]
    (request,) = lm.requests
    assert request.key == MODEL_KEY

    (video,) = loader.load(
        clips["tone.webm"],
        preset_name=HybridPreset.E2E_LM_ONLY,
        video_captioner_kwargs={"model_id": MODEL, "lm_invoker_kwargs": {"config": {"base_url": lm.url + "/v1"}}},
    )
    offsets = [keyframe["time_offset"] for segment in video["metadata"]["segments"] for keyframe in segment["keyframes"]]
    assert offsets == pytest.approx([2.0, 1.0, -1.0, 2.0], abs=0.05)

    # Segment A has 2 keyframes and 2 pictures, segment B 2 keyframes but 1 picture: the counts differ.
    parsed = VideoCaptionGranularityParser(["keyframe", "video", "segment", "video"]).parse([video])
    assert [element["metadata"]["video_level"] for element in parsed] == ["video"] + ["segment"] * 3 + ["keyframe"] * 4
    assert all(element["metadata"]["media"] == [] for element in parsed[1:])

    # With the negative keyframe gone, pictures and keyframes match: m1, m2 to A, m3 to B.
    video["metadata"]["segments"][1]["keyframes"] = video["metadata"]["segments"][1]["keyframes"][1:]
    parsed = VideoCaptionGranularityParser(["keyframe", "video", "segment", "video"]).parse([video])
    m1, m2, m3 = video["metadata"]["media"]
    assert [(element["metadata"]["video_level"], element["text"], element["metadata"]["media"]) for element in parsed] == [
        ("video", CAPTIONS["summary"], [m1, m2, m3]),
        ("segment", "The ball enters. It bounces.", [m1, m2]),
        ("segment", "The ball leaves.", [m3]),
        ("segment", "", []),
        ("keyframe", "ball left", [m1]),
        ("keyframe", "ball up", [m2]),
        ("keyframe", "ball right", [m3]),
    ]
    assert parsed[6]["metadata"]["segments"] == [{**video["metadata"]["segments"][1], "keyframes": [video["metadata"]["segments"][1]["keyframes"][0]]}]


def test_an_audio_driven_preset_transcribes_the_clip(speech, clips):
    speech.script([{"start": 0.0, "end": 1.4, "text": " Selamat pagi."}, {"start": 1.4, "end": 3.2, "text": " Ini rekaman."}])
    loader = MultiModelVideoCaptionLoader(
        model_api_keys={"openai/whisper-1": SPEECH_KEY},
        default_preset_name=HybridPreset.TORVEL_E2E_AUDIO_DRIVEN,
        default_video_transcriber_kwargs={"model_id": "openai/whisper-1", "base_url": speech.url + "/v1"},
    )
    elements = loader.load(clips["speech.webm"], segment_level_elements=True)
    assert [element["text"] for element in elements] == ["Selamat pagi.", "Ini rekaman."]
    assert [len(element["metadata"]["media"]) for element in elements] == [1, 1]
    (upload,) = speech.uploads
    assert upload.key_accepted and upload.filename == "speech.webm"
