"""Video captions from a vision language model, or driven by the sound track's transcript."""

from __future__ import annotations

import json
import os
from enum import StrEnum
from typing import Any

from kavo_inference.lm_invoker import BaseLMInvoker, build_lm_invoker
from pymediainfo import MediaInfo

from kavo_multimodal.modality_converter.audio_to_text import WhisperAudioToText
from kavo_multimodal.modality_converter.schema import AudioTranscript, TextResult, VideoCaptionMetadata
from kavo_multimodal.modality_converter.video_to_text.video_to_caption.base_video_to_caption import BaseVideoToCaption

__all__ = ["HybridPreset", "HybridVideoToCaption"]

CAPTION_SYSTEM_PROMPT = (
    "You caption videos. Answer with one JSON object: {\"summary\": text, \"segments\": [{\"segment_caption\": "
    "[texts], \"keyframes\": [{\"time_offset\": seconds, \"caption\": text}]}]}."
)
NORMALISED_TIME_NOTE = "Give every time_offset as a fraction of the video's duration, from 0 to 1."


class HybridPreset(StrEnum):
    E2E_LM_ONLY = "e2e_lm_only"
    E2E_AUDIO_DRIVEN = "e2e_audio_driven"
    TORVEL_E2E_AUDIO_DRIVEN = "torvel_e2e_audio_driven"


class HybridVideoToCaption(BaseVideoToCaption):
    """One of three presets: the language model alone captions the video (E2E_LM_ONLY), or the
    transcript's timed pieces make the segments (the two audio-driven presets)."""

    def __init__(self, preset: HybridPreset, lm_invoker: BaseLMInvoker | None = None, transcriber: WhisperAudioToText | None = None, **settings: Any) -> None:
        self.preset = preset
        self.lm_invoker = lm_invoker
        self.transcriber = transcriber
        self.settings = settings
        self.denormalize_time = False

    @classmethod
    def from_preset(
        cls,
        preset_name: HybridPreset,
        video_captioner_kwargs: dict[str, Any] | None = None,
        transcriber_kwargs: dict[str, Any] | None = None,
    ) -> HybridVideoToCaption:
        preset = HybridPreset(preset_name)
        captioner = dict(video_captioner_kwargs or {})
        transcriber = dict(transcriber_kwargs or {})
        if preset is HybridPreset.E2E_LM_ONLY:
            invoker_kwargs = captioner.pop("lm_invoker_kwargs", {})
            return cls(preset, lm_invoker=build_lm_invoker(**invoker_kwargs), **captioner)
        model_id = transcriber.pop("model_id", None)
        model = str(model_id).split("/", 1)[-1] if model_id else "whisper-1"
        return cls(preset, transcriber=WhisperAudioToText(model=model, **transcriber))

    async def convert(self, source: str) -> TextResult:
        if self.lm_invoker is not None:
            metadata = await self._caption_with_model(source)
        else:
            metadata = self._from_transcript(await self.transcriber.convert(source))
        return TextResult(result=metadata.video_summary, metadata={"segments": [segment.model_dump() for segment in metadata.segments]})

    async def _caption_with_model(self, source: str) -> VideoCaptionMetadata:
        duration = _duration_seconds(source)
        prompt = f"Video file: {os.path.basename(source)}\nDuration: {duration:.3f} s"
        if self.denormalize_time:
            prompt += "\n" + NORMALISED_TIME_NOTE
        output = await self.lm_invoker.invoke(CAPTION_SYSTEM_PROMPT, prompt)
        answer = json.loads(output.text)
        segments = answer.get("segments", [])
        if self.denormalize_time:
            for segment in segments:
                for keyframe in segment.get("keyframes", []):
                    keyframe["time_offset"] = keyframe["time_offset"] * duration
        return VideoCaptionMetadata(video_summary=answer.get("summary", ""), segments=segments)

    def _from_transcript(self, transcripts: list[AudioTranscript]) -> VideoCaptionMetadata:
        midpoint = self.preset is HybridPreset.TORVEL_E2E_AUDIO_DRIVEN
        segments = []
        for piece in transcripts:
            start = piece.start_time or 0.0
            offset = (start + (piece.end_time or start)) / 2 if midpoint else start
            segments.append({"segment_caption": [piece.text], "keyframes": [{"time_offset": offset, "caption": piece.text}]})
        summary = " ".join(piece.text for piece in transcripts)
        return VideoCaptionMetadata(video_summary=summary, segments=segments)


def _duration_seconds(source: str) -> float:
    for track in MediaInfo.parse(source).tracks:
        if track.track_type == "General" and track.duration:
            return float(track.duration) / 1000.0
    raise ValueError(f"Cannot read the duration of {source}")
