"""Source tests that several routers share."""

from __future__ import annotations

import re

# The video site's main or short-link host, at most a "www." or "m." label before it,
# then a slash or the end of the source.
YOUTUBE_PATTERN = re.compile(r"(?:https?://)?(?:www\.|m\.)?(?:youtube\.com|youtu\.be)(?:/|\Z)", re.IGNORECASE)
