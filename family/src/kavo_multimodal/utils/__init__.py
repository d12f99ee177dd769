"""Utilities of the family's multimodal package."""
