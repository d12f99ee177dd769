"""The data generator package: eager names, lazily imported optional generators, the regulation packages."""

from __future__ import annotations

import sys

import pytest

import kavo_ferrant.data_generator as package
import kavo_ferrant.data_generator.regulation as regulation
import kavo_ferrant.data_generator.regulation.compliance as compliance

LAZY = [
    ("ImageCaptionDataGenerator", "image", "kavo_ferrant.data_generator.image_data_generator.image_caption_data_generator"),
    ("MultiModelImageCaptionDataGenerator", "image",
     "kavo_ferrant.data_generator.image_data_generator.multi_model_image_caption_data_generator"),
    ("PIITextAnonymizationDataGenerator", "pii", "kavo_ferrant.data_generator.pii_data_generator.pii_text_anonymization_data_generator"),
]


@pytest.mark.parametrize(("name", "extra", "module_path"), LAZY, ids=[entry[0] for entry in LAZY])
def test_a_missing_extra_names_the_class_and_the_extra(monkeypatch, name, extra, module_path):
    monkeypatch.delattr(package, name, raising=False)
    monkeypatch.setitem(sys.modules, module_path, None)
    with pytest.raises(ImportError) as raised:
        getattr(package, name)
    message = str(raised.value)
    assert message.startswith(f"'{name}' requires the '{extra}' extra. Install it with: `")
    assert message.endswith(f"[{extra}]'`")
    assert isinstance(raised.value.__cause__, ImportError)
    assert name not in vars(package)


@pytest.mark.parametrize(("name", "extra", "module_path"), LAZY, ids=[entry[0] for entry in LAZY])
def test_a_present_extra_resolves_once_and_stays(monkeypatch, name, extra, module_path):
    monkeypatch.delattr(package, name, raising=False)
    found = getattr(package, name)
    assert found.__module__ == module_path and vars(package)[name] is found


def test_unknown_names_and_the_export_lists():
    with pytest.raises(AttributeError, match=r"^module 'kavo_ferrant.data_generator' has no attribute 'NoSuchGenerator'$"):
        package.NoSuchGenerator  # noqa: B018
    assert package.__all__ == [
        "BaseDataGenerator", "ChunkRelationMetadataDataGenerator", "IDRegulationGraphDataGenerator", "ImageCaptionDataGenerator",
        "LLMDerivedElementDataGenerator", "LLMTextRewriteDataGenerator", "MetadataEnrichmentDataGenerator",
        "MultiModelImageCaptionDataGenerator", "PIITextAnonymizationDataGenerator",
    ]
    assert regulation.__all__ == ["IDRegulationGraphDataGenerator"]
    assert compliance.__all__ == ["ConceptExtractionOutput", "IDRegulationComplianceDataGenerator", "ObligationExtractionOutput"]
