"""PII data generator components for document processing."""

from kavo_ferrant.data_generator.pii_data_generator.pii_text_anonymization_data_generator import (
    PIITextAnonymizationDataGenerator,
)

__all__ = ["PIITextAnonymizationDataGenerator"]
