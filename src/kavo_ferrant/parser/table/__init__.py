"""Parsers of table elements."""

from kavo_ferrant.parser.table.table_caption_parser import TableCaptionParser

__all__ = ["TableCaptionParser"]
