from __future__ import annotations

import dataclasses
import json

import pytest

from kavo_ferrant.model.loader_type import LoaderType
from kavo_ferrant.parser.id_regulation.models import LegislationType
from kavo_ferrant.xrn_router.id_regulation.route_decision import RouteDecision, RouteReason

CLOUD = LoaderType.ID_REGULATION_CLOUD_PDF_LOADER


def test_fail_closed_decision_is_plain_json() -> None:
    plain = RouteDecision(CLOUD, [RouteReason.ASSESSOR_ERROR]).to_dict()
    expected = {"route": "id_regulation_cloud_pdf_loader", "reasons": ["assessor_error"], "metrics": {}}
    assert plain == expected
    assert json.loads(json.dumps(plain)) == expected


def test_plain_form_shares_no_container_with_the_decision() -> None:
    metrics = {"legislation_type": LegislationType("PP"), "by_check": {"a": 1}, "gaps": [3, 4], "pair": (1, [2])}
    decision = RouteDecision(LoaderType.ID_REGULATION_LOCAL_PDF_LOADER, [], metrics)
    plain = decision.to_dict()
    plain["reasons"].append("x")
    plain["metrics"]["by_check"]["b"] = 2
    plain["metrics"]["gaps"].append(5)
    plain["metrics"]["pair"][1].append(3)
    assert decision.to_dict() == {
        "route": "id_regulation_local_pdf_loader",
        "reasons": [],
        "metrics": {"legislation_type": "PP", "by_check": {"a": 1}, "gaps": [3, 4], "pair": (1, [2])},
    }
    assert plain["metrics"]["legislation_type"] is LegislationType.PP


def test_defaults_are_fresh_and_fields_frozen() -> None:
    first, second = RouteDecision(CLOUD), RouteDecision(CLOUD)
    assert first.reasons is not second.reasons and first.metrics is not second.metrics
    for field in ("route", "reasons", "metrics"):
        with pytest.raises(dataclasses.FrozenInstanceError):
            setattr(first, field, None)


def test_reason_lookup_by_composed_value() -> None:
    assert RouteReason("corruption_" + "chapter_gaps") is RouteReason.CORRUPTION_CHAPTER_GAPS
    with pytest.raises(ValueError):
        RouteReason("corruption_" + "page_numbers")
    assert RouteReason.IS_AMENDMENT == "is_amendment" and f"{RouteReason.IS_AMENDMENT}" == "is_amendment"
    assert [reason.value for reason in RouteReason] == [reason.name.lower() for reason in RouteReason]
