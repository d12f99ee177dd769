from __future__ import annotations

import sys
from pathlib import Path
from typing import Any

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

REGULATIONS = Path(__file__).resolve().parents[1] / "fixtures" / "regulations"
SAMPLES = ("pp-1-2021", "uu-10-2020", "uu-8-2019", "perpres-161-2024")


@pytest.fixture(scope="session")
def tagged_samples() -> dict[str, list[dict[str, Any]]]:
    """Each sample regulation loaded with PyMuPDF and tagged, once per run."""
    from kavo_ferrant.xrn_router.id_regulation.id_regulation_route_assessor import IDRegulationRouteAssessor

    assessor = IDRegulationRouteAssessor()
    return {name: assessor.assess(str(REGULATIONS / f"{name}.pdf")).parsed_elements for name in SAMPLES}


def element(text: str, structure: str | None = None, page: int | None = 1, **metadata: Any) -> dict[str, Any]:
    meta: dict[str, Any] = {"source": "doc.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
    if page is not None:
        meta["page_number"] = page
    if structure is not None:
        meta["regulation_structure"] = structure
    meta.update(metadata)
    return {"text": text, "structure": "uncategorized", "metadata": meta}
