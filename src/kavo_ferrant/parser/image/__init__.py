"""Parsers of the image media that loaders attach to elements."""

from kavo_ferrant.parser.image.image_mime_normalization_parser import ImageMIMENormalizationParser
from kavo_ferrant.parser.image.image_plain_small_filter_parser import ImagePlainSmallFilterParser
from kavo_ferrant.parser.image.image_png_repair_parser import ImagePngRepairParser

__all__ = ["ImageMIMENormalizationParser", "ImagePlainSmallFilterParser", "ImagePngRepairParser"]
