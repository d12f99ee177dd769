"""Loaders of image files."""

from kavo_ferrant.loader.image.image_loader import ImageLoader

__all__ = ["ImageLoader"]
