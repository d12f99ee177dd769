"""Parsers: structure and repair for loaded elements."""

from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.exceptions import InvalidConfigError
from kavo_ferrant.parser.media_filter_parser import MediaFilterParser
from kavo_ferrant.parser.pipeline_parser import PipelineParser

__all__ = ["BaseParser", "MediaFilterParser", "PipelineParser"]
