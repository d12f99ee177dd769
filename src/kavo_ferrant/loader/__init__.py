"""Loaders: from a source to a list of element dicts."""
