"""Video loaders: transcripts of the sound track and captions with keyframe pictures."""

from kavo_ferrant.loader.video.multi_model_video_caption_loader import MultiModelVideoCaptionLoader
from kavo_ferrant.loader.video.video_caption_loader import VideoCaptionLoader
from kavo_ferrant.loader.video.video_transcript_loader import VideoTranscriptLoader

__all__ = ["MultiModelVideoCaptionLoader", "VideoTranscriptLoader", "VideoCaptionLoader"]
