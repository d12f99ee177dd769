"""Converters from one modality to another."""
