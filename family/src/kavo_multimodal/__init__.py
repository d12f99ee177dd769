"""Stand-in for the family's multimodal package: image captions, transcription, video captions."""
