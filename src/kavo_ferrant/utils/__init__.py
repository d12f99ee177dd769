"""Shared helpers; import each module by its full name."""
