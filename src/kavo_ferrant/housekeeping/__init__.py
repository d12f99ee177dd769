"""The house-keeping contract."""

from kavo_ferrant.housekeeping.base_housekeeping import BaseHouseKeeping

__all__ = ["BaseHouseKeeping"]
