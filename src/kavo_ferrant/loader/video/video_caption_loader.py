"""Caption elements of a video, with the keyframe pictures grabbed from the file."""

from __future__ import annotations

import base64
import os
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.schema.multimodal import Media, MediaContentType, MediaType
from kavo_core.utils.logger_manager import LoggerManager
from kavo_multimodal.modality_converter.schema import Segment, VideoCaptionMetadata
from kavo_multimodal.modality_converter.video_to_text.video_to_caption.base_video_to_caption import BaseVideoToCaption

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import create_base_element_metadata
from kavo_ferrant.loader.video.video_loader_utils import extract_video_frame_at_timestamp
from kavo_ferrant.model.element import VIDEO as VIDEO_STRUCTURE
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import VIDEO as VIDEO_SOURCE_TYPE
from kavo_ferrant.model.element_metadata import ElementMetadata

MediaList = list[dict[str, Any]]


class VideoCaptionLoader(BaseLoader):
    """One element per segment, or one for the whole video; keyframe images travel in `media`."""

    def __init__(self, video_to_caption: BaseVideoToCaption, segment_level_elements: bool = False) -> None:
        super().__init__()
        self.video_to_caption = video_to_caption
        self.segment_level_elements = segment_level_elements
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        self.logger.info("Starting video caption pipeline for: " + source)
        segment_level = kwargs["segment_level_elements"] if "segment_level_elements" in kwargs else self.segment_level_elements
        recorded_source = kwargs.get("original_source", source)
        self.logger.info("Converting video to captions...")
        result = syncify(self.video_to_caption.convert)(source)
        video_caption_metadata = VideoCaptionMetadata(video_summary=result.result, segments=result.metadata["segments"])
        self.logger.info("Converting video segments to elements...")
        elements = self._convert_video_caption_metadata_to_elements(video_caption_metadata, source, recorded_source, bool(segment_level))
        self.logger.info("Video caption pipeline completed. Total elements: " + str(len(elements)))
        return Element.to_list_dict(elements)

    def _convert_video_caption_metadata_to_elements(
        self, video_caption_metadata: VideoCaptionMetadata, source: str, recorded_source: str, segment_level: bool
    ) -> list[Element]:
        base_metadata = create_base_element_metadata(recorded_source, VIDEO_SOURCE_TYPE)
        all_segments_media = self._extract_all_video_media(source, video_caption_metadata.segments)
        if segment_level:
            return self._create_segment_level_elements(video_caption_metadata, base_metadata, all_segments_media)
        all_media = [item for segment_media in all_segments_media for item in segment_media]
        return [self._create_single_video_element(video_caption_metadata, base_metadata, all_media)]

    def _extract_all_video_media(self, source: str, segments: list[Segment]) -> list[MediaList]:
        timestamps: list[float] = []
        counts: list[int] = []
        for segment in segments:
            kept = [keyframe.time_offset for keyframe in segment.keyframes if keyframe.time_offset >= 0]
            timestamps += kept
            counts.append(len(kept))
        if not timestamps:
            return [[] for _ in segments]
        try:
            frames = extract_video_frame_at_timestamp(video_source=source, timestamps=timestamps, output_format="PNG")
        except Exception as error:
            self.logger.warning("Failed to extract frames for video segments: " + str(error))
            return [[] for _ in segments]
        return self._process_frame_results(frames, timestamps, counts)

    def _process_frame_results(self, frames: list[bytes], timestamps: list[float], counts: list[int]) -> list[MediaList]:
        media = []
        for offset, frame in zip(timestamps, frames, strict=True):
            record = Media(
                media_type=MediaType.IMAGE,
                media_content=base64.b64encode(frame).decode("ascii"),
                media_content_type=MediaContentType.BASE64,
            )
            self.logger.debug("Extracted keyframe at " + str(offset) + "s in media_id: " + record.media_id)
            media.append(record.model_dump())
        per_segment = []
        cursor = 0
        for count in counts:
            per_segment.append(media[cursor : cursor + count])
            cursor += count
        return per_segment

    def _create_segment_level_elements(
        self, video_caption_metadata: VideoCaptionMetadata, base_metadata: ElementMetadata, all_segments_media: list[MediaList]
    ) -> list[Element]:
        return [
            self._create_element_from_segment(segment, video_caption_metadata.video_summary, base_metadata, segment_media)
            for segment, segment_media in zip(video_caption_metadata.segments, all_segments_media, strict=True)
        ]

    def _create_element_from_segment(
        self, segment: Segment, video_summary: str, base_metadata: ElementMetadata, segment_media: MediaList
    ) -> Element:
        metadata = _video_metadata(base_metadata, video_summary, [segment.model_dump()], segment_media)
        return Element(text=" ".join(segment.segment_caption), structure=VIDEO_STRUCTURE, metadata=metadata)

    def _create_single_video_element(
        self, video_caption_metadata: VideoCaptionMetadata, base_metadata: ElementMetadata, all_media: MediaList
    ) -> Element:
        segments = [segment.model_dump() for segment in video_caption_metadata.segments]
        metadata = _video_metadata(base_metadata, video_caption_metadata.video_summary, segments, all_media)
        return Element(text=video_caption_metadata.video_summary, structure=VIDEO_STRUCTURE, metadata=metadata)


def _video_metadata(base: ElementMetadata, video_summary: str, segments: list[dict[str, Any]], media: MediaList) -> ElementMetadata:
    return ElementMetadata(
        source=base.source,
        source_type=base.source_type,
        loaded_datetime=base.loaded_datetime,
        video_summary=video_summary,
        segments=segments,
        media=media,
    )
