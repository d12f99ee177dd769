"""Compliance extraction for Indonesian regulation chunks."""

from kavo_ferrant.data_generator.regulation.compliance.id_regulation_compliance_data_generator import (
    IDRegulationComplianceDataGenerator,
)
from kavo_ferrant.data_generator.regulation.compliance.models import ConceptExtractionOutput, ObligationExtractionOutput

__all__ = ["ConceptExtractionOutput", "IDRegulationComplianceDataGenerator", "ObligationExtractionOutput"]
