"""Package containing JSON Loader modules for loading JSON documents."""

from __future__ import annotations

from kavo_ferrant.loader.json.json_elements_loader import JSONElementsLoader
from kavo_ferrant.loader.json.wayline_json_loader import WaylineJSONLoader
from kavo_ferrant.loader.json.wayline_scrape_json_loader import WaylineScrapeJSONLoader
from kavo_ferrant.loader.json.quillo_json_loader import QuilloJSONLoader

__all__ = ["JSONElementsLoader", "WaylineJSONLoader", "WaylineScrapeJSONLoader", "QuilloJSONLoader"]
