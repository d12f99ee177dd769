from __future__ import annotations

import re

import pytest

from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.utils.setting_checks import check_count, check_limit
from kavo_ferrant.validator import FileSizeValidator, PageCountValidator


@pytest.mark.parametrize(
    ("value", "minimum"),
    [
        pytest.param(True, 1, id="boolean"),
        pytest.param(None, 1, id="none"),
        pytest.param(2.0, 1, id="float"),
        pytest.param("3", 1, id="string"),
        pytest.param(-5, 1, id="negative"),
        pytest.param(-1, 0, id="below-zero"),
    ],
)
def test_check_count_refuses_what_is_no_whole_number_in_range(value: object, minimum: int) -> None:
    message = f"max_things must be a whole number of at least {minimum}, got {value!r}"
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        check_count("max_things", value, minimum)


def test_check_count_takes_the_minimum_and_any_size() -> None:
    check_count("max_things", 0, 0)
    check_count("max_things", 2**80, 1)


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda limit: PageCountValidator(max_pages=limit), id="pages"),
        pytest.param(lambda limit: FileSizeValidator(max_file_size=limit), id="size"),
    ],
)
@pytest.mark.parametrize("limit", [True, "10", None], ids=["boolean", "string", "none"])
def test_validators_refuse_a_limit_that_is_no_number(make, limit: object) -> None:
    with pytest.raises(ValueError, match="must be a number"):
        make(limit)
    check_limit("max_pages", 2.5)


@pytest.mark.parametrize("setting", [None, -5, 0, True], ids=["none", "negative", "zero", "boolean"])
def test_a_table_budget_setting_is_checked_when_given(tmp_path, setting: object) -> None:
    path = tmp_path / "t.csv"
    path.write_text("a,b\n1,2\n")
    with pytest.raises(ValueError, match=r"max_table_cells must be a whole number of at least 1"):
        PandasLoader().load(str(path), max_table_cells=setting)
