"""Virus scanning of a file before it enters a pipeline."""

from __future__ import annotations

from kavo_ferrant.virus_scanner.base_virus_scanner import BaseVirusScanner
from kavo_ferrant.virus_scanner.clamav_virus_scanner import ClamAVMode, ClamAVVirusScanner
from kavo_ferrant.virus_scanner.exceptions import MaliciousSourceError, VirusScanIncompleteError

__all__ = ["BaseVirusScanner", "ClamAVMode", "ClamAVVirusScanner", "MaliciousSourceError", "VirusScanIncompleteError"]
