"""Downloaders: from a URL or a service to files in a folder."""
