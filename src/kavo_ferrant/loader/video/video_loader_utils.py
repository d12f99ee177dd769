"""Media helpers of the video loaders."""

from __future__ import annotations

from kavo_core.utils.logger_manager import LoggerManager

SUPPORTED_VIDEO_MIME_TYPES = frozenset(
    {
        "video/x-msvideo",
        "video/x-matroska",
        "video/mp4",
        "video/x-ms-wmv",
        "video/x-ms-asf",
        "video/webm",
        "video/ogg",
        "video/mpeg",
        "video/3gpp",
        "video/quicktime",
        "video/x-flv",
        "video/mp2t",
        "application/ogg",
    }
)

logger = LoggerManager().get_logger(__name__)


def is_supported_video_file(file_path: str) -> bool:
    """Whether libmagic reports one of the supported video MIME types for the file; never raises."""
    try:
        import magic

        mime_type = magic.from_file(file_path, mime=True)
    except Exception as error:
        logger.debug("Failed to validate video file " + file_path + ": " + str(error))
        return False
    if mime_type in SUPPORTED_VIDEO_MIME_TYPES:
        logger.debug("File " + file_path + " has supported video MIME type: " + mime_type)
        return True
    logger.debug("File " + file_path + " has MIME type: " + mime_type + " which is not supported")
    return False
