"""Indonesian regulation document router package."""

from kavo_ferrant.xrn_router.id_regulation.id_regulation_chunker_router import IDRegulationChunkerRouter
from kavo_ferrant.xrn_router.id_regulation.id_regulation_loader_router import IDRegulationLoaderRouter

__all__ = ["IDRegulationChunkerRouter", "IDRegulationLoaderRouter"]
