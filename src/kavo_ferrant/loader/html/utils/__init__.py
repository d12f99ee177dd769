"""Helpers shared by the HTML loaders."""
