"""Builders of the multimodal converters."""
