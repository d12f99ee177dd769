"""Stand-in for the family's multimodal package: image-to-caption conversion."""
