"""Expands nested video caption elements into elements at video, segment and keyframe level."""

from __future__ import annotations

import copy
from enum import StrEnum
from typing import Any

from kavo_core.logging import LoggerManager

from kavo_ferrant.model.element import VIDEO, Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.exceptions import InvalidConfigError
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors


class VideoLevel(StrEnum):
    VIDEO = "video"
    SEGMENT = "segment"
    KEYFRAME = "keyframe"


_VALID_LEVELS = [level.value for level in VideoLevel]
_LEVEL_KEY = "video_level"


class VideoCaptionGranularityParser(BaseParser):
    """Every element whose structure is "video" is replaced by its expansion; others pass."""

    @normalize_errors
    def __init__(self, video_levels: list[VideoLevel | str] | None = None) -> None:
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.video_levels = self._normalize_video_levels([VideoLevel.VIDEO] if video_levels is None else video_levels)

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        requested = kwargs.get("video_levels")
        levels = self.video_levels if requested is None else self._normalize_video_levels(requested)
        parsed: list[Element] = []
        for element in Element.from_list_dict(loaded_elements):
            parsed.extend(self._expand_element(element, levels) if element.structure == VIDEO else [element])
        return Element.to_list_dict(parsed)

    def _normalize_video_levels(self, video_levels: Any) -> tuple[VideoLevel, ...]:
        given = list(video_levels)
        if not given:
            raise InvalidConfigError(
                "No video caption level was selected. Please select at least one of: " + ", ".join(_VALID_LEVELS) + ".",
                component=type(self).__name__,
            )
        unrecognised = [level for level in given if level not in _VALID_LEVELS]
        if unrecognised:
            raise InvalidConfigError(
                "Unrecognized video caption level: " + ", ".join(repr(str(level)) for level in unrecognised)
                + ". Please use one of: " + ", ".join(_VALID_LEVELS) + ".",
                component=type(self).__name__,
            )
        chosen = {VideoLevel(level) for level in given}
        return tuple(level for level in VideoLevel if level in chosen)

    def _expand_element(self, element: Element, video_levels: tuple[VideoLevel, ...]) -> list[Element]:
        segments = self._get_segments(element)
        partition = self._partition_media(element, segments) if segments else []
        base_metadata = {key: value for key, value in element.metadata.model_dump().items() if key not in ("segments", "media")}
        expanded: list[Element] = []
        if VideoLevel.VIDEO in video_levels:
            expanded.append(self._create_video_level_element(element))
        if VideoLevel.SEGMENT in video_levels:
            for segment, media in zip(segments, partition, strict=True):
                text = " ".join(segment.get("segment_caption") or [])
                expanded.append(self._build_element(base_metadata, text, segment, media, VideoLevel.SEGMENT))
        if VideoLevel.KEYFRAME in video_levels:
            for segment, media in zip(segments, partition, strict=True):
                for index, keyframe in enumerate(segment.get("keyframes") or []):
                    one_keyframe = {**segment, "keyframes": [keyframe]}
                    keyframe_media = [media[index]] if media else []
                    expanded.append(self._build_element(base_metadata, keyframe.get("caption") or "", one_keyframe, keyframe_media, VideoLevel.KEYFRAME))
        if not expanded:
            self.logger.warning(
                "No elements for video_levels=%s (source=%s); falling back to video level", video_levels, element.metadata.source
            )
            expanded.append(self._create_video_level_element(element))
        return expanded

    @staticmethod
    def _get_segments(element: Element) -> list[dict[str, Any]]:
        segments = getattr(element.metadata, "segments", None)
        if not isinstance(segments, list):
            return []
        return [segment for segment in segments if isinstance(segment, dict)]

    def _partition_media(self, element: Element, segments: list[dict[str, Any]]) -> list[list[dict[str, Any]]]:
        media = getattr(element.metadata, "media", None) or []
        counts = [len(segment.get("keyframes") or []) for segment in segments]
        if len(media) != sum(counts):
            self.logger.warning(
                "Media count %d != keyframe count %d (source=%s); images not attached", len(media), sum(counts), element.metadata.source
            )
            return [[] for _ in segments]
        partition = []
        cursor = 0
        for count in counts:
            partition.append(media[cursor : cursor + count])
            cursor += count
        return partition

    @staticmethod
    def _create_video_level_element(element: Element) -> Element:
        video_element = copy.deepcopy(element)
        setattr(video_element.metadata, _LEVEL_KEY, VideoLevel.VIDEO)
        return video_element

    @staticmethod
    def _build_element(
        base_metadata: dict[str, Any], text: str, segment: dict[str, Any], media: list[dict[str, Any]], video_level: VideoLevel
    ) -> Element:
        metadata = copy.deepcopy({**base_metadata, "segments": [segment], "media": media, _LEVEL_KEY: video_level})
        return Element(text=text, structure=VIDEO, metadata=ElementMetadata(**metadata))
