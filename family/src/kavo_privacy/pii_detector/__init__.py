"""PII detection and anonymisation."""

from __future__ import annotations

from kavo_privacy.pii_detector.text_anonymizer import (
    BaseTextAnalyzer,
    NERServiceError,
    NERServiceTextAnalyzer,
    PIISpan,
    TextAnonymizer,
)

__all__ = ["BaseTextAnalyzer", "NERServiceError", "NERServiceTextAnalyzer", "PIISpan", "TextAnonymizer"]
