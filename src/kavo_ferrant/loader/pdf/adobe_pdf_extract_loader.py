"""The raw loader of Adobe PDF Services' extract job: the result archive as a dict of its members."""

from __future__ import annotations

import base64
import csv
import io
import json
import os
import zipfile
from typing import Any

from adobe.pdfservices.operation.auth.service_principal_credentials import ServicePrincipalCredentials
from adobe.pdfservices.operation.io.cloud_asset import CloudAsset  # noqa: F401 - the SDK's asset types
from adobe.pdfservices.operation.io.stream_asset import StreamAsset
from adobe.pdfservices.operation.pdf_services import PDFServices
from adobe.pdfservices.operation.pdf_services_media_type import PDFServicesMediaType
from adobe.pdfservices.operation.pdf_services_response import PDFServicesResponse  # noqa: F401
from adobe.pdfservices.operation.pdfjobs.jobs.extract_pdf_job import ExtractPDFJob
from adobe.pdfservices.operation.pdfjobs.params.extract_pdf.extract_element_type import ExtractElementType
from adobe.pdfservices.operation.pdfjobs.params.extract_pdf.extract_pdf_params import ExtractPDFParams
from adobe.pdfservices.operation.pdfjobs.params.extract_pdf.extract_renditions_element_type import (
    ExtractRenditionsElementType,
)
from adobe.pdfservices.operation.pdfjobs.params.extract_pdf.table_structure_type import TableStructureType
from adobe.pdfservices.operation.pdfjobs.result.extract_pdf_result import ExtractPDFResult

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.loader_utils import validate_file_extension


class AdobePDFExtractLoader(BaseLoader):
    """Runs an extract job (text, tables as CSV, table and figure renditions, styling and characters)
    and returns the result archive's JSON, CSV and PNG members by name."""

    file_error = UnreadablePDFError

    def __init__(self, client_id: str, client_secret: str) -> None:
        self.credentials = ServicePrincipalCredentials(client_id=client_id, client_secret=client_secret)

    @validate_file_extension("PDF")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> dict[str, Any]:
        """Extract the PDF at `source`; keyword arguments are ignored."""
        stream_asset = self._extract_pdf_with_adobe_pdf_extract(source)
        return self._result_stream_to_dict(stream_asset.get_input_stream())

    def _extract_pdf_with_adobe_pdf_extract(self, source: str) -> StreamAsset:
        pdf_services = PDFServices(self.credentials)
        with opened_file(source) as stream:
            input_asset = pdf_services.upload(input_stream=stream.read(), mime_type=PDFServicesMediaType.PDF)
        params = ExtractPDFParams(
            elements_to_extract=[ExtractElementType.TEXT, ExtractElementType.TABLES],
            elements_to_extract_renditions=[ExtractRenditionsElementType.TABLES, ExtractRenditionsElementType.FIGURES],
            table_structure_type=TableStructureType.CSV,
            styling_info=True,
            add_char_info=True,
        )
        job = ExtractPDFJob(input_asset=input_asset, extract_pdf_params=params)
        location = pdf_services.submit(job)
        response = pdf_services.get_job_result(location, ExtractPDFResult)
        result_asset = response.get_result().get_resource()
        return pdf_services.get_content(result_asset)

    def _result_stream_to_dict(self, result_stream: bytes) -> dict[str, Any]:
        result: dict[str, Any] = {}
        with zipfile.ZipFile(io.BytesIO(result_stream)) as archive:
            for name in archive.namelist():
                if name.endswith(".json"):
                    with archive.open(name) as member:
                        result[name] = json.load(member)
                elif name.endswith(".csv"):
                    with archive.open(name) as member:
                        result[name] = list(csv.reader(io.TextIOWrapper(member, encoding="utf-8", newline="")))
                elif name.endswith(".png"):
                    with archive.open(name) as member:
                        result[name] = base64.b64encode(member.read()).decode("ascii")
        return result
