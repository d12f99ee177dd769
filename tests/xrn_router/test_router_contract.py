from __future__ import annotations

import logging

import pytest

from kavo_ferrant.model.converter_type import ConverterType
from kavo_ferrant.xrn_router import BaseXRNRouter, ConverterRouter


def test_the_contract_cannot_be_instantiated() -> None:
    class Incomplete(BaseXRNRouter):
        pass

    for cls in (BaseXRNRouter, Incomplete):
        with pytest.raises(TypeError):
            cls()


def test_star_import_binds_the_six_routers_only() -> None:
    namespace: dict = {}
    exec("from kavo_ferrant.xrn_router import *", namespace)
    names = sorted(name for name in namespace if not name.startswith("__"))
    assert names == sorted(
        ["BaseXRNRouter", "ConverterRouter", "DownloaderRouter", "LoaderRouter", "ParserRouter", "PDFTextLayerLoaderRouter"]
    )
    import kavo_ferrant.xrn_router.id_regulation as regulation

    assert regulation.__all__ == ["IDRegulationChunkerRouter", "IDRegulationLoaderRouter"]


@pytest.mark.parametrize(
    ("source", "expected"),
    [
        ("report.DOC", ConverterType.DOC),
        ("book.XlsB", ConverterType.XLSB),
        ("sheet.xls", ConverterType.XLS),
        ("report.docx", ConverterType.UNCATEGORIZED),
        ("book.xlsx", ConverterType.UNCATEGORIZED),
        ("noextension", ConverterType.UNCATEGORIZED),
        ("archive.xls.zip", ConverterType.UNCATEGORIZED),
        ("backup.tar.doc", ConverterType.DOC),
        (".doc", ConverterType.UNCATEGORIZED),
        ("..doc", ConverterType.UNCATEGORIZED),
        ("report.doc.", ConverterType.UNCATEGORIZED),
        ("dir.doc/file", ConverterType.UNCATEGORIZED),
        ("dir.doc\\file", ConverterType.UNCATEGORIZED),
        ("C:\\docs\\old.doc", ConverterType.DOC),
        ("https://example.com/a.doc?x=1", ConverterType.UNCATEGORIZED),
        (None, ConverterType.UNCATEGORIZED),
        (3, ConverterType.UNCATEGORIZED),
    ],
)
def test_converter_router(source: object, expected: ConverterType) -> None:
    assert ConverterRouter().route(source, "extra", option=1) == {"converter_type": expected}


def test_converter_closing_line_names_the_value(caplog) -> None:
    with caplog.at_level(logging.DEBUG, logger="ConverterRouter"):
        ConverterRouter().route("a.doc")
    assert caplog.records[-1].getMessage() == "Successfully routed source: a.doc to converter type: doc"
