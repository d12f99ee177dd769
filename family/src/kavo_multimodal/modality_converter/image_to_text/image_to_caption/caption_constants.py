"""Names of the caption context entries and their defaults."""

from __future__ import annotations

__all__ = ["CaptionConstants"]


class CaptionConstants:
    """Keys of the caption context, used as keyword names of ``convert`` and as template placeholders."""

    IMAGE_ONE_LINER = "image_one_liner"
    IMAGE_DESCRIPTION = "image_description"
    DOMAIN_KNOWLEDGE = "domain_knowledge"
    NUMBER_OF_CAPTIONS = "number_of_captions"
    ATTACHMENTS_CONTEXT = "attachments_context"
    DEFAULT_NUMBER_OF_CAPTIONS = "3"
