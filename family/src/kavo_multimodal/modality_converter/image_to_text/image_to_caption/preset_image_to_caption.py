"""Preset caption prompts; their placeholders are the caption context names."""

from __future__ import annotations

__all__ = ["DEFAULT_SYSTEM_PROMPT", "DEFAULT_USER_PROMPT"]

DEFAULT_SYSTEM_PROMPT = """You write captions for images taken from documents.
The first image is the one to caption; any further images show the page it stands on.
Use the context only where the image agrees with it, and invent nothing.
Answer with the captions only, one per line, without numbering."""

DEFAULT_USER_PROMPT = """Image one-liner: {image_one_liner}
Image description: {image_description}
Domain knowledge: {domain_knowledge}
Write {number_of_captions} captions for the image."""
