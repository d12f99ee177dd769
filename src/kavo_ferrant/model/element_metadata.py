"""Element metadata and the source types written into ``source_type``."""

from __future__ import annotations

from pydantic import BaseModel, ConfigDict, StrictStr

PDF = "pdf"
DOCX = "docx"
XLSX = "xlsx"
PPTX = "pptx"
CSV = "csv"
TXT = "txt"
HTML = "html"
AUDIO = "audio"
IMAGE = "image"
VIDEO = "video"
GOOGLE_DOCS = "google_docs"
WAYLINE = "wayline"
QUILLO = "quillo"


class ElementMetadata(BaseModel):
    """Where an element came from; every step may add keys of its own, stored unvalidated."""

    model_config = ConfigDict(extra="allow")

    source: StrictStr
    source_type: StrictStr
    loaded_datetime: StrictStr
