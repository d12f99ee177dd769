from __future__ import annotations

import logging

import pytest
from kavo_multimodal.modality_converter.video_to_text.video_to_caption import HybridPreset

from kavo_ferrant.loader.video import MultiModelVideoCaptionLoader
from kavo_ferrant.loader.video import multi_model_video_caption_loader as module

LM_ONLY, AUDIO = HybridPreset.E2E_LM_ONLY, HybridPreset.E2E_AUDIO_DRIVEN


@pytest.mark.parametrize(
    ("loader_settings", "call", "message"),
    [
        pytest.param({"default_preset_name": LM_ONLY, "default_video_captioner_kwargs": {"model_id": "m"}}, {"video_transcriber_kwargs": {"model_id": "t"}},
                     "Partial configuration is not allowed: `preset_name` is required when providing per-request model kwargs (`video_captioner_kwargs` or `video_transcriber_kwargs`).", id="partial"),
        pytest.param({"default_video_captioner_kwargs": {"model_id": "m"}}, {},
                     "`preset_name` is required but was not provided, and no `default_preset_name` was set at initialization.", id="no-preset"),
        pytest.param({}, {"preset_name": "e2e_other"}, "Unsupported `preset_name`: e2e_other. Supported presets: e2e_lm_only, e2e_audio_driven, torvel_e2e_audio_driven.", id="unsupported"),
        pytest.param({"default_video_transcriber_kwargs": {"model_id": "t"}}, {"preset_name": AUDIO}, "`video_transcriber_kwargs` is required for preset `e2e_audio_driven` but was empty.", id="defaults-not-used-with-a-preset"),
        pytest.param({"default_preset_name": LM_ONLY}, {}, "`video_captioner_kwargs` is required for preset `e2e_lm_only` but was empty.", id="default-map-empty"),
        pytest.param({}, {"preset_name": LM_ONLY, "video_captioner_kwargs": {"model_id": ""}}, "`model_id` is required in `video_captioner_kwargs` but was not provided.", id="empty-model-id"),
    ],
)
def test_refusals_come_before_anything_is_built(loader_settings, call, message):
    with pytest.raises(ValueError) as raised:
        MultiModelVideoCaptionLoader(**loader_settings).load("/nowhere.webm", **call)
    assert str(raised.value) == message


def test_settings_are_shaped_without_touching_the_given_maps():
    captioner = {"model_id": "M", "api_key": "K", "transform": "t", "lm_invoker_kwargs": {"model_id": "old", "credentials": "old", "config": {}}}
    transcriber = {"model_id": "T"}
    loader = MultiModelVideoCaptionLoader(model_api_keys={"T": "key-t", "M": "key-m", "E": ""})
    before = (repr(captioner), repr(transcriber))

    preset, shaped_captioner, shaped_transcriber = loader._resolve_config(LM_ONLY, captioner, transcriber)

    assert preset is LM_ONLY
    assert shaped_captioner == {"transform": "t", "lm_invoker_kwargs": {"model_id": "M", "credentials": "K", "config": {}}}
    assert list(shaped_captioner) == ["transform", "lm_invoker_kwargs"]
    assert shaped_transcriber == {"model_id": "T", "api_key": "key-t"}
    assert (repr(captioner), repr(transcriber)) == before
    assert loader._build_captioner_kwargs({"model_id": "M", "api_key": ""})["lm_invoker_kwargs"] == {"model_id": "M", "credentials": ""}
    assert loader._build_captioner_kwargs({"model_id": "E"})["lm_invoker_kwargs"] == {"model_id": "E"}
    assert loader._build_transcriber_kwargs({"model_id": "E", "api_key": None}) == {"model_id": "E", "api_key": None}




def test_what_reaches_the_converter_and_the_inner_loader(monkeypatch, caplog):
    seen: dict = {}

    class Converter:
        denormalize_time = None

    def from_preset(**arguments):
        seen["from_preset"] = arguments
        seen["converter"] = Converter()
        return seen["converter"]

    class InnerLoader:
        def __init__(self, converter):
            seen["inner"] = converter

        def load(self, source, loaded_elements, **kwargs):
            seen["load"] = (source, loaded_elements, kwargs)
            return [{"text": ""}, {"text": "kept"}, {"structure": "video"}]

    monkeypatch.setattr(module.HybridVideoToCaption, "from_preset", staticmethod(from_preset))
    monkeypatch.setattr(module, "VideoCaptionLoader", InnerLoader)
    loader = MultiModelVideoCaptionLoader(default_preset_name=AUDIO, default_video_transcriber_kwargs={"model_id": "T", "api_key": "secret"})

    with caplog.at_level(logging.INFO, logger="MultiModelVideoCaptionLoader"):
        assert loader.load("clip.webm", ["earlier"]) == [{"text": "kept"}]

    assert seen["from_preset"] == {"preset_name": AUDIO, "video_captioner_kwargs": {}, "transcriber_kwargs": {"model_id": "T", "api_key": "secret"}}
    assert seen["converter"].denormalize_time is False and seen["inner"] is seen["converter"]
    assert seen["load"] == ("clip.webm", ["earlier"], {"original_source": "clip.webm", "segment_level_elements": False})
    assert "secret" not in caplog.text
    assert "Building video captioner — preset: e2e_audio_driven, video_captioner_kwargs: [], video_transcriber_kwargs: ['model_id', 'api_key']" in caplog.messages

    monkeypatch.setattr(InnerLoader, "load", lambda self, *args, **kwargs: [{"text": ""}])
    with pytest.raises(ValueError, match="^Video captioner returned no elements with text for clip.webm$"):
        loader.load("clip.webm")
