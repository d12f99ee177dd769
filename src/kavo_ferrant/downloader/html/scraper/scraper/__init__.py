"""Holds the spiders package."""
