"""Utilities of the family's core package."""
