"""The contract for house-keeping of a folder of files."""

from __future__ import annotations

from abc import ABC, abstractmethod


class BaseHouseKeeping(ABC):
    @abstractmethod
    def housekeeping(self, folder_path: str) -> None:
        """Perform house-keeping on the folder at ``folder_path``."""
