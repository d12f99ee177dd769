from __future__ import annotations

import datetime
import logging
import warnings

import pytest

from kavo_ferrant.parser.id_regulation.models import (
    LegislationType,
    VIVarizareruVevezaMetadata,
    _parse_iso_date,
    port_legacy_legislation_type,
    port_legacy_regulation_id,
)
from kavo_ferrant.utils import id_regulation_legacy_metadata as legacy
from kavo_ferrant.utils.id_regulation_legacy_metadata import read_amends_regulations

LEGACY_LOGGER = "kavo_ferrant.utils.id_regulation_legacy_metadata"


@pytest.fixture(autouse=True)
def _fresh_reported_keys(monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(legacy, "_REPORTED_LEGACY_KEYS", set())


def test_empty_metadata_gives_the_record_of_defaults() -> None:
    record = VIVarizareruVevezaMetadata.from_element_metadata({})
    assert record == VIVarizareruVevezaMetadata()
    assert (record.regulation_number, record.legislation_type, record.year) == ("UNKNOWN", "UNKNOWN", 0)
    assert record.amends_regulations is not VIVarizareruVevezaMetadata().amends_regulations


def test_stored_values_are_read_as_stored() -> None:
    record = VIVarizareruVevezaMetadata.from_element_metadata(
        {
            "regulation_year": "2021",
            "regulation_is_amendment": 1,
            "regulation_legislation_type": "PP",
            "regulation_number": None,
            "version_tag": "2021-11-02",
            "regulation_date": "2021-11-02",
            "regulation_legal_bases": None,
        }
    )
    assert (record.year, record.is_amendment, record.regulation_number) == ("2021", 1, None)
    assert type(record.legislation_type) is str and record.legislation_type == "PP"
    assert record.version_tag == "2021-11-02"
    assert record.date == datetime.date(2021, 11, 2)
    assert record.legal_bases == []


@pytest.mark.parametrize(
    ("stored", "ported"),
    [
        (("PMK", None), (LegislationType.PERMEN, "KEUANGAN")),
        (("Permenaker", "X"), (LegislationType.PERMEN, "KETENAGAKERJAAN")),
        (("pmk", None), ("pmk", None)),
        (("Permen", "KEUANGAN"), ("Permen", "KEUANGAN")),
    ],
)
def test_port_legacy_legislation_type(stored: tuple[str, str | None], ported: tuple) -> None:
    assert port_legacy_legislation_type(*stored) == ported


@pytest.mark.parametrize(
    ("stored", "ported"),
    [
        ("PMK 136/2023", "Permen KEUANGAN 136/2023"),
        ("Permenaker 5/2021", "Permen KETENAGAKERJAAN 5/2021"),
        ("PMK136/2023", "PMK136/2023"),
        ("Permen KEUANGAN 1/2020", "Permen KEUANGAN 1/2020"),
        ("UU 1/PMK 2", "UU 1/PMK 2"),
        ("", ""),
        (None, None),
    ],
)
def test_port_legacy_regulation_id(stored: str | None, ported: str | None) -> None:
    assert port_legacy_regulation_id(stored) == ported


def test_retired_forms_are_ported_in_every_id_field() -> None:
    record = VIVarizareruVevezaMetadata.from_element_metadata(
        {
            "regulation_legislation_type": "PMK",
            "regulation_id": "PMK 136/2023",
            "regulation_legal_bases": ["PMK 1/2020", "UU 7/2021"],
            "regulation_revokes_regulations": ["PMK 2/2019"],
        }
    )
    assert (record.legislation_type, record.legislation_sub_type) == ("Permen", "KEUANGAN")
    assert record.regulation_id == "Permen KEUANGAN 136/2023"
    assert record.legal_bases == ["Permen KEUANGAN 1/2020", "UU 7/2021"]
    assert record.revokes_regulations == ["Permen KEUANGAN 2/2019"]


@pytest.mark.parametrize(
    ("value", "parsed"),
    [
        ("2021-11-02", datetime.date(2021, 11, 2)),
        ("20211102", datetime.date(2021, 11, 2)),
        (20211102, datetime.date(2021, 11, 2)),
        (b"2021-11-02", datetime.date(2021, 11, 2)),
        ("2021-W44-2", datetime.date(2021, 11, 2)),
        ("2021-W44", datetime.date(2021, 11, 1)),
        (datetime.date(2021, 11, 2), datetime.date(2021, 11, 2)),
        ("2021-11-02T00:00:00", None),
        (" 2021-11-02", None),
        ("2021-11", None),
        ("2021-02-30", None),
        (None, None),
    ],
)
def test_parse_iso_date(value: object, parsed: datetime.date | None) -> None:
    assert _parse_iso_date(value) == parsed


def test_parse_iso_date_keeps_a_date_time_unchanged() -> None:
    moment = datetime.datetime(2021, 11, 2, 8, 30)
    assert _parse_iso_date(moment) is moment


def test_undecodable_date_bytes_reach_the_caller() -> None:
    with pytest.raises(UnicodeDecodeError):
        _parse_iso_date(b"\xff2021")


@pytest.mark.parametrize(
    ("metadata", "ids"),
    [
        pytest.param({"amends_regulations": [], "amends_regulation": "PP 1/2020"}, [], id="current-empty-wins"),
        pytest.param({"amends_regulations": None}, [], id="current-none"),
        pytest.param({"amends_regulations": "PP 1/2020"}, ["PP 1/2020"], id="current-bare-string"),
        pytest.param({"amends_regulation": ""}, [], id="legacy-empty"),
        pytest.param({"amends_regulation": None}, [], id="legacy-none"),
        pytest.param({}, [], id="neither"),
    ],
)
def test_reads_that_report_nothing(metadata: dict, ids: list[str], caplog: pytest.LogCaptureFixture) -> None:
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert read_amends_regulations(metadata, "amends_regulations", "amends_regulation") == ids
    assert not caplog.records


def test_legacy_fallback_warns_on_every_read_and_logs_once(caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.WARNING, logger=LEGACY_LOGGER)
    with pytest.warns(DeprecationWarning, match="'amends_regulation' is deprecated"):
        first = read_amends_regulations({"amends_regulation": "PP 1/2020"}, "amends_regulations", "amends_regulation")
    with pytest.warns(DeprecationWarning):
        second = read_amends_regulations(
            {"amends_regulation": ["PP 1/2020", "UU 2/2021"]}, "amends_regulations", "amends_regulation"
        )
    assert (first, second) == (["PP 1/2020"], ["PP 1/2020", "UU 2/2021"])
    assert len(caplog.records) == 1
    assert "superseded by 'amends_regulations'" in caplog.records[0].getMessage()


def test_element_and_chunk_keys_are_reported_separately(caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.WARNING, logger=LEGACY_LOGGER)
    with pytest.warns(DeprecationWarning) as warned:
        element = VIVarizareruVevezaMetadata.from_element_metadata({"regulation_amends_regulation": "PMK 2/2019"})
        read_amends_regulations({"amends_regulation": "PP 1/2020"}, "amends_regulations", "amends_regulation")
    assert element.amends_regulations == ["Permen KEUANGAN 2/2019"]
    # Attributed to the code that called the read.
    assert warned[0].filename.endswith("models.py") and warned[1].filename == __file__
    messages = [record.getMessage() for record in caplog.records]
    assert len(messages) == 2
    assert messages[0].startswith(
        "Metadata key <RegulationParserMetadataKey.AMENDS_REGULATION: 'regulation_amends_regulation'>"
    )
    assert "<RegulationParserMetadataKey.AMENDS_REGULATIONS: 'regulation_amends_regulations'>" in messages[0]


def test_a_scalar_amended_value_fails_the_read() -> None:
    with pytest.raises(TypeError):
        read_amends_regulations({"amends_regulations": 7}, "amends_regulations", "amends_regulation")
