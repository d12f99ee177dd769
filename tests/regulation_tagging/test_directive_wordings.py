"""Amendment directives in the wordings real amending regulations use, tagged through VIVarizareruVeveza.parse."""

from __future__ import annotations

import pytest

from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S
from tests.regulation_tagging import documents
from tests.regulation_tagging.conftest import Key, elements_of

_INSERT = "2. Di antara Pasal 9 dan Pasal 10 disisipkan 1 (satu) pasal, yakni Pasal 9A sehingga berbunyi sebagai berikut:"


@pytest.mark.parametrize(
    "directive",
    [
        "2. Di antara Pasal 9 dan Pasal 10 disisipi 1 (satu) Pasal baru yakni Pasal 9A sehingga berbunyi sebagai berikut:",
        "2. Di antara Pasal 9 dan Pasal 10 DISISIPI 1 (satu) Pasal baru yakni Pasal 9A sebagai berikut:",
        "2. Setelah Pasal 9 ditambah 1 (satu) Pasal baru, yakni Pasal  9A sebagai berikut:",
    ],
    ids=["disisipi", "upper-case", "ditambah"],
)
def test_disisipi_and_ditambah_insert_as_disisipkan_does(directive: str) -> None:
    parsed = VIVarizareruVeveza().parse(elements_of(documents.PURE_AMENDMENT.replace(_INSERT, directive)))
    [item] = [element["metadata"] for element in parsed if element["text"] == directive]
    assert (item[Key.STRUCTURE], item[Key.AMENDMENT_OPERATION], item[Key.AMENDMENT_TARGET]) == (
        S.AMENDMENT_ITEM_DIRECTIVE,
        "insert",
        "9A",
    )


def test_an_added_clause_updates_its_article() -> None:
    directive = "2. Ketentuan Pasal 9 ditambah 1 (satu) ayat baru, yakni ayat (3) sehingga berbunyi sebagai berikut:"
    parsed = VIVarizareruVeveza().parse(elements_of(documents.PURE_AMENDMENT.replace(_INSERT, directive)))
    [item] = [element["metadata"] for element in parsed if element["text"] == directive]
    # A clause, lettered or numbered item changes the article it belongs to.
    assert (item[Key.AMENDMENT_OPERATION], item[Key.AMENDMENT_TARGET]) == ("update", "9")
