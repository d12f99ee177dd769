"""Parsers: structure and repair for loaded elements."""
