"""Package containing Video Parser modules for parsing video elements."""

from kavo_ferrant.parser.video.video_caption_granularity_parser import VideoCaptionGranularityParser, VideoLevel

__all__ = ["VideoCaptionGranularityParser", "VideoLevel"]
