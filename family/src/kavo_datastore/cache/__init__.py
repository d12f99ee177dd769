"""Caches of the data-store package."""
