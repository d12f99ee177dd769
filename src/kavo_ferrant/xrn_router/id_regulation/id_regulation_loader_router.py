"""The loader router for Indonesian regulations: a PDF goes to the local or the cloud regulation loader."""

from __future__ import annotations

import os
from typing import Any

from kavo_ferrant.model.loader_type import LOADER_TYPE_KEY, LoaderType
from kavo_ferrant.xrn_router.id_regulation.id_regulation_route_assessor import (
    IDRegulationRouteAssessor,
    RouteAssessorConfig,
)
from kavo_ferrant.xrn_router.id_regulation.route_decision import RouteDecision, RouteReason
from kavo_ferrant.xrn_router.loader_router import LoaderRouter

ROUTE_DECISION_KEY = "route_decision"


class IDRegulationLoaderRouter(LoaderRouter):
    """Routes a regulation PDF by the assessor's verdict; any failure of the assessment routes it to the cloud."""

    def __init__(
        self, assessor: IDRegulationRouteAssessor | None = None, config: RouteAssessorConfig | None = None
    ) -> None:
        super().__init__()
        self._assessor = assessor or IDRegulationRouteAssessor(config=config)

    def route(self, source: str | os.PathLike[str], *args: Any, **kwargs: Any) -> dict[str, Any]:
        """As ``LoaderRouter.route``; a PDF gives ``{"loader_type": ID_REGULATION_LOCAL_PDF_LOADER or
        ID_REGULATION_CLOUD_PDF_LOADER, "route_decision": {...}}``, the decision as JSON. Raises nothing: a
        failed assessment routes to the cloud."""
        result = super().route(source, *args, **kwargs)
        if result[LOADER_TYPE_KEY] != LoaderType.PDF_LOADER:
            return result
        try:
            decision = self._assessor.assess(source).decision
        except Exception as error:
            self.logger.warning("Assessment failed; falling back to Azure: %s", error, exc_info=True)
            decision = RouteDecision(
                route=LoaderType.ID_REGULATION_CLOUD_PDF_LOADER, reasons=[RouteReason.ASSESSOR_ERROR]
            )
        return {LOADER_TYPE_KEY: decision.route, ROUTE_DECISION_KEY: decision.to_dict()}
