from __future__ import annotations

import logging

import pytest

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.parser.exceptions import InvalidConfigError
from kavo_ferrant.parser.video import VideoCaptionGranularityParser, VideoLevel

BASE = {"source": "clip.webm", "source_type": "video", "loaded_datetime": "2026-01-02 03:04:05", "video_summary": "all"}


def video(segments: object = None, media: object = None, **extra: object) -> dict:
    metadata = {**BASE, **extra}
    if segments is not None:
        metadata["segments"] = segments
    if media is not None:
        metadata["media"] = media
    return {"text": "all", "structure": "video", "metadata": metadata}


def segment(*keyframe_captions: str | None, captions: list[str] | None = None) -> dict:
    keyframes = [({"time_offset": float(i)} | ({"caption": c} if c is not None else {})) for i, c in enumerate(keyframe_captions)]
    return {"segment_caption": captions if captions is not None else ["cap"], "keyframes": keyframes}


@pytest.mark.parametrize(
    ("levels", "message"),
    [
        ([], "No video caption level was selected. Please select at least one of: video, segment, keyframe."),
        (["video", "Segment", "frames"], "Unrecognized video caption level: 'Segment', 'frames'. Please use one of: video, segment, keyframe."),
        (["VIDEO"], "Unrecognized video caption level: 'VIDEO'. Please use one of: video, segment, keyframe."),
        ("segment", "Unrecognized video caption level: 's', 'e', 'g', 'm', 'e', 'n', 't'. Please use one of: video, segment, keyframe."),
    ],
)
def test_level_refusals_at_construction_and_per_call(levels, message):
    with pytest.raises(InvalidConfigError) as raised:
        VideoCaptionGranularityParser(levels)
    assert str(raised.value) == message
    with pytest.raises(InvalidConfigError) as raised:
        VideoCaptionGranularityParser().parse([], video_levels=levels)
    assert str(raised.value) == message


def test_levels_normalise_to_definition_order():
    assert VideoCaptionGranularityParser([VideoLevel.KEYFRAME, "video", "keyframe"]).video_levels == (VideoLevel.VIDEO, VideoLevel.KEYFRAME)
    assert VideoCaptionGranularityParser().video_levels == (VideoLevel.VIDEO,)


def test_the_default_keeps_the_element_and_marks_it_and_others_pass():
    element = video([segment("a")], [{"media_id": "m1"}], video_level="segment")
    paragraph = {"text": "p", "metadata": {**BASE, "source_type": "pdf"}}
    parsed = VideoCaptionGranularityParser().parse([paragraph, element], video_levels=None)
    assert parsed[0] == {**paragraph, "structure": "uncategorized"}
    assert parsed[1]["metadata"] == {**element["metadata"], "video_level": "video"}
    assert VideoCaptionGranularityParser().parse([]) == []


@pytest.mark.parametrize(
    ("levels", "element"),
    [
        pytest.param(["segment"], video(), id="no-segments"),
        pytest.param(["segment"], video("not a list"), id="segments-not-a-list"),
        pytest.param(["keyframe"], video([segment(), segment()]), id="no-keyframes"),
    ],
)
def test_nothing_to_emit_falls_back_to_the_video_level(levels, element, caplog):
    with caplog.at_level(logging.WARNING):
        (parsed,) = VideoCaptionGranularityParser(levels).parse([element])
    assert parsed["metadata"]["video_level"] == "video"
    assert any(message.startswith("No elements for video_levels=") and "source=clip.webm" in message for message in caplog.messages)


@pytest.mark.parametrize(
    ("segments", "media", "counts"),
    [
        pytest.param([segment("a", "b"), segment("c")], [{"media_id": "m1"}, {"media_id": "m2"}], (2, 3), id="two-for-three"),
        pytest.param([segment()], [{"media_id": "m1"}], (1, 0), id="one-for-none"),
    ],
)
def test_a_count_mismatch_attaches_no_pictures_below_the_video(segments, media, counts, caplog):
    with caplog.at_level(logging.WARNING):
        parsed = VideoCaptionGranularityParser(["video", "segment", "keyframe"]).parse([video(segments, media)])
    assert f"Media count {counts[0]} != keyframe count {counts[1]} (source=clip.webm); images not attached" in caplog.messages
    assert parsed[0]["metadata"]["media"] == media
    assert all(element["metadata"]["media"] == [] for element in parsed[1:])


def test_texts_defaults_skipped_items_and_independent_copies(caplog):
    element = video([segment(None, captions=[]), "stray", segment("k")], [{"media_id": "m1"}, {"media_id": "m2"}])
    with caplog.at_level(logging.WARNING):
        parsed = VideoCaptionGranularityParser(["segment", "keyframe"]).parse([element])
    assert not caplog.messages
    assert [(e["metadata"]["video_level"], e["text"]) for e in parsed] == [("segment", ""), ("segment", "cap"), ("keyframe", ""), ("keyframe", "k")]
    assert list(parsed[0]["metadata"]) == ["source", "source_type", "loaded_datetime", "video_summary", "segments", "media", "video_level"]
    parsed[0]["metadata"]["segments"][0]["segment_caption"].append("changed")
    parsed[2]["metadata"]["media"][0]["media_id"] = "changed"
    assert element["metadata"]["segments"][0]["segment_caption"] == []
    assert element["metadata"]["media"][0]["media_id"] == "m1"
    assert parsed[1]["metadata"]["media"] == [{"media_id": "m2"}]


@pytest.mark.parametrize(
    "element",
    [
        pytest.param(video([{"segment_caption": [1], "keyframes": []}]), id="caption-not-text"),
        pytest.param(video([{"segment_caption": [], "keyframes": ["not a dict"]}], []), id="keyframe-not-a-dict"),
    ],
)
def test_malformed_input_fails_the_call(element):
    with pytest.raises(UnexpectedError):
        VideoCaptionGranularityParser(["segment", "keyframe"]).parse([element])
