"""Data generators: steps that enrich element lists with metadata and model output.

The generators that need the optional extras "image" or "pii" are imported on first access.
"""

from __future__ import annotations

import importlib
from typing import Any

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.data_generator.chunk_relation_metadata_data_generator import ChunkRelationMetadataDataGenerator
from kavo_ferrant.data_generator.llm_derived_element_data_generator import LLMDerivedElementDataGenerator
from kavo_ferrant.data_generator.metadata_enrichment_data_generator import MetadataEnrichmentDataGenerator
from kavo_ferrant.data_generator.regulation.id_regulation_graph_data_generator import IDRegulationGraphDataGenerator
from kavo_ferrant.data_generator.text_rewrite_data_generator.llm_text_rewrite_data_generator import (
    LLMTextRewriteDataGenerator,
)

__all__ = [
    "BaseDataGenerator",
    "ChunkRelationMetadataDataGenerator",
    "IDRegulationGraphDataGenerator",
    "ImageCaptionDataGenerator",
    "LLMDerivedElementDataGenerator",
    "LLMTextRewriteDataGenerator",
    "MetadataEnrichmentDataGenerator",
    "MultiModelImageCaptionDataGenerator",
    "PIITextAnonymizationDataGenerator",
]

_OPTIONAL_IMPORTS: dict[str, tuple[str, str]] = {
    "ImageCaptionDataGenerator": (
        "kavo_ferrant.data_generator.image_data_generator.image_caption_data_generator",
        "image",
    ),
    "MultiModelImageCaptionDataGenerator": (
        "kavo_ferrant.data_generator.image_data_generator.multi_model_image_caption_data_generator",
        "image",
    ),
    "PIITextAnonymizationDataGenerator": (
        "kavo_ferrant.data_generator.pii_data_generator.pii_text_anonymization_data_generator",
        "pii",
    ),
}


def __getattr__(name: str) -> Any:
    if name not in _OPTIONAL_IMPORTS:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    module_path, extra = _OPTIONAL_IMPORTS[name]
    try:
        value = getattr(importlib.import_module(module_path), name)
    except ImportError as error:
        raise ImportError(
            f"'{name}' requires the '{extra}' extra. Install it with: `pip install 'kavo-ferrant[{extra}]'`"
        ) from error
    globals()[name] = value
    return value
