"""Loaders of spoken audio."""

from kavo_ferrant.loader.audio.audio_loader import AudioLoader

__all__ = ["AudioLoader"]
