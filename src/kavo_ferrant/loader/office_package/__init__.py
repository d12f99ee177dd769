"""The Office Open XML package as the DOCX, PPTX and XLSX loaders read it: opened once into one
view (`view`), guarded against packages that unpack or build far more than their size and
against encrypted files (`guard`), repaired in one pass so that the readers read it whole
(`repair`), and the readers' failures on a damaged package raised as the loader's own (`failures`)."""

from __future__ import annotations

from kavo_ferrant.loader.reader_failures import reader_failures_as
from kavo_ferrant.loader.office_package.guard import (
    MAX_PACKAGE_ELEMENTS,
    MAX_PACKAGE_XML_SIZE,
    MAX_ZIP_COMPRESSION_RATIO,
    MAX_ZIP_MEMBER_UNCOMPRESSED_SIZE,
    MAX_ZIP_TOTAL_UNCOMPRESSED_SIZE,
    ZIP_COMPRESSION_RATIO_MIN_SIZE,
    PackageLimits,
    check_package,
    count_part_tags,
    package_limits,
    parsed_parts,
    refuse_encrypted_package,
)
from kavo_ferrant.loader.office_package.repair import (
    main_part_as,
    main_part_name,
    read_transitionally,
    repair_package,
    transitional_names,
)
from kavo_ferrant.loader.office_package.view import PackageView, open_package

__all__ = [
    "MAX_PACKAGE_ELEMENTS",
    "MAX_PACKAGE_XML_SIZE",
    "MAX_ZIP_COMPRESSION_RATIO",
    "MAX_ZIP_MEMBER_UNCOMPRESSED_SIZE",
    "MAX_ZIP_TOTAL_UNCOMPRESSED_SIZE",
    "ZIP_COMPRESSION_RATIO_MIN_SIZE",
    "PackageLimits",
    "PackageView",
    "check_package",
    "count_part_tags",
    "main_part_as",
    "main_part_name",
    "open_package",
    "package_limits",
    "parsed_parts",
    "read_transitionally",
    "reader_failures_as",
    "refuse_encrypted_package",
    "repair_package",
    "transitional_names",
]
