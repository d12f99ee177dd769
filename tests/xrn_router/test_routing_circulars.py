"""A born-digital circular has no Pasal: its numbered points are its structure, read as a run of consecutive
point numbers wherever the first one stands (joined to the sentence before it, alone in its block, past a
page break at "2.", marked "1)" or lettered), so the route decision takes it local with its points; a circular
without such a run keeps its route, and the chunker loses no word of any of them."""

from __future__ import annotations

from collections import Counter
from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation.id_regulation_chunker import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S
from tests.regulation_pdfs import blocks_pdf

LOCAL, CLOUD = "id_regulation_local_pdf_loader", "id_regulation_cloud_pdf_loader"

_HEAD = [
    "SURAT EDARAN OTORITAS JASA KEUANGAN",
    "NOMOR 12 /SEOJK.03/2021",
    "TENTANG",
    "PENERAPAN MANAJEMEN RISIKO BAGI BANK UMUM",
    "Yth. Direksi Bank Umum",
    "di tempat",
]
_INTRO = "Sehubungan dengan Peraturan Otoritas Jasa Keuangan Nomor 18/POJK.03/2016, perlu diatur ketentuan sebagai berikut:"
_POINT_1 = "Bank wajib menerapkan manajemen risiko secara efektif."
_POINT_2 = "Penerapan manajemen risiko paling sedikit mencakup:"
_SUB_POINTS = ["a. pengawasan aktif Direksi; dan", "b. kecukupan kebijakan dan prosedur."]
_POINT_3 = "Bank menyampaikan laporan setiap semester."
_TAIL = ["Ditetapkan di Jakarta", "pada tanggal 5 Juli 2021", "KEPALA EKSEKUTIF PENGAWAS PERBANKAN,"]


def _circular(*body: str) -> list[str]:
    return [*_HEAD, *body, *_TAIL]


_POINTS_2_3 = [f"2. {_POINT_2}", *_SUB_POINTS, f"3. {_POINT_3}"]

CIRCULARS = [
    pytest.param(_circular(_INTRO, f"1. {_POINT_1}", *_POINTS_2_3), ["1", "2", "3"], id="a-point-a-block"),
    pytest.param(_circular(f"{_INTRO}\n1. {_POINT_1}", *_POINTS_2_3), ["1", "2", "3"], id="first-joined-by-a-line-break"),
    pytest.param(_circular(f"{_INTRO} 1. {_POINT_1}", *_POINTS_2_3), ["1", "2", "3"], id="first-joined-in-the-line"),
    pytest.param(
        _circular(f"{_INTRO} 1. {_POINT_1} 2. {_POINT_2}", *_SUB_POINTS, f"3. {_POINT_3}"),
        ["1", "2", "3"],
        id="two-joined",
    ),
    pytest.param(
        _circular(f"{_INTRO}\n1. {_POINT_1}\n2. {_POINT_2}".upper(), *_SUB_POINTS, f"3. {_POINT_3}"),
        ["1", "2", "3"],
        id="upper-case-points-joined-by-line-breaks",
    ),
    pytest.param(_circular(f"{_INTRO} {_POINT_1}", *_POINTS_2_3), ["2", "3"], id="opens-at-2"),
    pytest.param(_circular(_INTRO, "1.", _POINT_1, "2.", _POINT_2, *_SUB_POINTS, "3.", _POINT_3), ["1", "2", "3"],
                 id="number-alone-in-its-block"),
    pytest.param(_circular(f"{_INTRO} a. {_POINT_1}", f"b. {_POINT_2}", f"c. {_POINT_3}"), ["a", "b", "c"],
                 id="lettered-points-the-first-joined"),
    pytest.param(_circular(_INTRO, f"1) {_POINT_1}", f"2) {_POINT_2}", *_SUB_POINTS, f"3) {_POINT_3}"), ["1", "2", "3"],
                 id="parenthesis-markers"),
]


def _parse(path: str) -> list[dict[str, Any]]:
    return VIVarizareruVeveza().parse(PyMuPDFLoader().load(path))


def _opened_points(parsed: list[dict[str, Any]]) -> list[str]:
    """The point numbers of the point headings that open with their own number, in order."""
    return [
        element["metadata"][Key.POINT_NUMBER]
        for element in parsed
        if element["metadata"][Key.STRUCTURE] == S.POINT_HEADER
        and element["text"].startswith(element["metadata"][Key.POINT_NUMBER])
    ]


@pytest.mark.parametrize(("blocks", "points"), CIRCULARS)
def test_the_numbered_points_of_a_circular_take_it_local_with_its_points(
    tmp_path: Path, blocks: list[str], points: list[str]
) -> None:
    from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter

    path = blocks_pdf(tmp_path / "se.pdf", blocks, 12)
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    assert (decision["route"], decision["reasons"]) == (LOCAL, [])
    parsed = _parse(path)
    assert (parsed[0]["metadata"][Key.LEGISLATION_TYPE], parsed[0]["metadata"][Key.NUMBER]) == ("SE", "12/SEOJK.03/2021")
    assert _opened_points(parsed) == points
    # The sentence the first point was joined to stays front matter, whole.
    (intro,) = [element for element in parsed if element["text"].casefold().startswith("sehubungan")]
    assert intro["text"].casefold().startswith(_INTRO.casefold())
    assert intro["metadata"][Key.STRUCTURE] == S.FRONT_MATTER


def test_a_directorate_generals_circular_takes_its_points_past_a_list_of_addressees(tmp_path: Path) -> None:
    from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter

    blocks = [
        "SURAT EDARAN DIREKTUR JENDERAL PAJAK",
        "NOMOR SE-05/PJ/2022",
        "TENTANG",
        "PENEGASAN KETENTUAN PERPAJAKAN",
        "Yth. 1. Para Kepala Kantor Wilayah; 2. Para Kepala Kantor Pelayanan Pajak.",
        "Sehubungan dengan hal tersebut, disampaikan hal-hal sebagai berikut: 1. Wajib Pajak menyampaikan SPT.",
        "2. Pemeriksa melakukan penelitian:",
        *_SUB_POINTS,
        "3. Surat Edaran ini berlaku sejak ditetapkan.",
        *_TAIL,
    ]
    path = blocks_pdf(tmp_path / "se.pdf", blocks, 12)
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    assert (decision["route"], decision["reasons"]) == (LOCAL, [])
    parsed = _parse(path)
    assert _opened_points(parsed) == ["1", "2", "3"]
    assert parsed[4]["text"] == blocks[4] and parsed[4]["metadata"][Key.STRUCTURE] == S.FRONT_MATTER


@pytest.mark.parametrize(
    "body",
    [
        pytest.param(["Sehubungan dengan hal tersebut, Bank diminta memperhatikan ketentuan.", "Terima kasih."],
                     id="no-number"),
        pytest.param(["Bank diminta memperhatikan: 5. ketentuan yang berlaku.", "Terima kasih."], id="one-joined-number"),
        pytest.param(["2. Bank diminta memperhatikan ketentuan.", "4. Terima kasih."], id="numbers-that-run-apart"),
    ],
)
def test_a_circular_without_a_run_of_point_numbers_keeps_its_route(tmp_path: Path, body: list[str]) -> None:
    from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter

    path = blocks_pdf(tmp_path / "se.pdf", _circular(*body), 12)
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    assert (decision["route"], decision["reasons"]) == (CLOUD, ["no_structural_signal"])
    assert all(e["metadata"][Key.STRUCTURE] != S.POINT_HEADER for e in _parse(path))


@pytest.mark.parametrize(("blocks", "points"), CIRCULARS)
def test_the_chunks_of_a_circular_cut_at_its_points_hold_every_word_once(
    tmp_path: Path, blocks: list[str], points: list[str]
) -> None:
    chunks = IDRegulationChunker().chunk(_parse(blocks_pdf(tmp_path / "se.pdf", blocks, 12)))
    words = Counter(word for chunk in chunks for word in chunk["text"].split())
    # The signing block is no chunk's, the points' cut or not.
    assert words == Counter(word for text in blocks[: -len(_TAIL)] for word in text.split())
