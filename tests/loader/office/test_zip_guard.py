from __future__ import annotations

import os
import subprocess
import sys
import textwrap
import zipfile
from collections.abc import Callable
from pathlib import Path

import pytest
from zip_packages import rewrite_package, with_entity_bomb

from kavo_ferrant.loader.office_package import guard as office_package
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.exceptions import PackageTooLargeError, UnreadableFileError
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader

GIB = 1 << 30
MIB = 1 << 20

# The part each reader must read, and a text in it.
MAIN_PARTS = {
    "docx": ("word/document.xml", b"Annual report"),
    "pptx": ("ppt/slides/slide1.xml", b"Quarterly review"),
    "xlsx": ("xl/worksheets/sheet1.xml", b"Quarterly figures"),
}
READERS: list[tuple[Callable[[], BaseLoader], str]] = [
    (DOCX2PythonLoader, "docx"),
    (PythonDOCXLoader, "docx"),
    (PythonDOCXTableLoader, "docx"),
    (PythonPPTXLoader, "pptx"),
    (OpenpyxlLoader, "xlsx"),
]
READER_IDS = [factory.__name__ for factory, _ in READERS]


@pytest.fixture(scope="session")
def bombs(office_files: dict[str, str], tmp_path_factory: pytest.TempPathFactory) -> dict[str, str]:
    """Each fixture with its main part padded to 2 GiB of spaces: about 2 MB on disk."""
    folder = tmp_path_factory.mktemp("bombs")
    return {
        kind: rewrite_package(office_files[kind], folder / f"bomb.{kind}", padding={MAIN_PARTS[kind][0]: 2 * GIB})
        for kind in MAIN_PARTS
    }


@pytest.mark.parametrize(("factory", "kind"), READERS, ids=READER_IDS)
def test_a_bomb_is_refused_from_its_declared_sizes(bombs: dict[str, str], factory, kind: str) -> None:
    member = MAIN_PARTS[kind][0]
    assert os.path.getsize(bombs[kind]) < 3 * MIB

    with pytest.raises(ValueError) as raised:
        factory().load(bombs[kind])

    declared = zipfile.ZipFile(bombs[kind]).getinfo(member).file_size
    assert declared > 2 * GIB
    assert str(raised.value) == (
        f"Refusing to read {bombs[kind]!r}: its member {member!r} declares {declared} bytes uncompressed, "
        f"above the limit of {office_package.MAX_ZIP_MEMBER_UNCOMPRESSED_SIZE} bytes per member. "
        "The file may be a zip bomb; check where it came from."
    )


def test_a_member_below_the_size_limit_is_refused_for_its_compression_ratio(office_files, tmp_path: Path) -> None:
    source = rewrite_package(office_files["xlsx"], tmp_path / "ratio.xlsx", padding={"xl/styles.xml": 300 * MIB})

    with pytest.raises(ValueError, match=r"'xl/styles.xml' declares \d+ bytes uncompressed, from \d+ compressed bytes, "
                                         rf"above the limit of 200:1 for members above {32 * MIB} bytes"):
        OpenpyxlLoader().load(source)


@pytest.mark.parametrize(
    ("padding", "refused"),
    [(2 * MIB, False), (31 * MIB, False), (40 * MIB, True)],
    ids=["media-of-2-MiB", "just-below-the-ratio-size", "40-MiB"],
)
def test_the_compression_ratio_counts_only_for_members_large_enough_to_hurt(
    office_files, tmp_path: Path, padding: int, refused: bool
) -> None:
    """A picture deflated at about 1000:1, as vector and bitmap media of real decks are."""
    member = "ppt/media/image1.png"
    source = rewrite_package(office_files["pptx"], tmp_path / "media.pptx", padding={member: padding})
    info = zipfile.ZipFile(source).getinfo(member)
    assert info.file_size > 500 * info.compress_size

    if refused:
        with pytest.raises(ValueError, match=rf"{member!r} declares {info.file_size} bytes uncompressed, from "
                                             rf"{info.compress_size} compressed bytes, above the limit of 200:1"):
            PythonPPTXLoader().load(source)
    else:
        loaded = PythonPPTXLoader().load(source)
        blobs = [item["media_content"] for element in loaded for item in element["metadata"].get("media", [])]
        assert len(blobs[0]) > padding  # the padded picture, read whole


def test_the_package_total_is_limited(office_files, monkeypatch: pytest.MonkeyPatch) -> None:
    with zipfile.ZipFile(office_files["pptx"]) as archive:
        sizes = [(info.filename, info.file_size) for info in archive.infolist()]
    monkeypatch.setattr(office_package, "MAX_ZIP_TOTAL_UNCOMPRESSED_SIZE", sum(size for _, size in sizes) - 1)

    with pytest.raises(ValueError, match=rf"its member {sizes[-1][0]!r} declares {sizes[-1][1]} bytes uncompressed, "
                                         rf"which brings the package to {sum(size for _, size in sizes)} bytes"):
        PythonPPTXLoader().load(office_files["pptx"])


@pytest.mark.parametrize(("factory", "kind"), READERS, ids=READER_IDS)
def test_an_understated_member_fails_on_its_checksum(office_files, tmp_path: Path, factory, kind: str) -> None:
    member = MAIN_PARTS[kind][0]
    source = rewrite_package(office_files[kind], tmp_path / f"understated.{kind}", declared_sizes={member: 200})

    with pytest.raises(UnreadableFileError) as raised:
        factory().load(source)

    # The library's own loader error carries the reader's as its cause.
    assert str(raised.value).startswith(f"The file {source!r} cannot be read: BadZipFile: Bad CRC-32 for file '{member}'.")
    assert isinstance(raised.value.__cause__, zipfile.BadZipFile), error_chain(raised.value)


@pytest.mark.parametrize(("factory", "kind"), READERS, ids=READER_IDS)
def test_a_file_that_is_not_a_zip_gets_the_readers_own_error(tmp_path: Path, factory, kind: str) -> None:
    source = tmp_path / f"plain.{kind}"
    source.write_text("not a package")

    with pytest.raises(Exception) as raised:
        factory().load(str(source))

    assert "zip bomb" not in str(raised.value)


def error_chain(error: BaseException | None) -> str:
    texts = []
    while error is not None:
        texts.append(f"{type(error).__name__}: {error}")
        error = error.__cause__ or error.__context__
    return " <- ".join(texts)


@pytest.mark.parametrize(("factory", "kind"), READERS, ids=READER_IDS)
def test_entity_expansion_in_a_part_is_refused(office_files, tmp_path: Path, factory, kind: str) -> None:
    member, text = MAIN_PARTS[kind]
    with zipfile.ZipFile(office_files[kind]) as archive:
        part = archive.read(member)
    source = rewrite_package(office_files[kind], tmp_path / f"entities.{kind}", replace={member: with_entity_bomb(part, text)})

    with pytest.raises(Exception) as raised:
        factory().load(source)

    assert any(reason in error_chain(raised.value) for reason in ("amplification", "EntitiesForbidden")), error_chain(raised.value)


def test_refusing_bombs_keeps_peak_memory_flat(bombs: dict[str, str], office_files: dict[str, str]) -> None:
    script = textwrap.dedent(
        """
        import json, resource, sys
        from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader
        from kavo_ferrant.loader.pptx import PythonPPTXLoader
        from kavo_ferrant.loader.xlsx import OpenpyxlLoader

        files = json.loads(sys.argv[1])
        loaders = {"docx": (DOCX2PythonLoader(), PythonDOCXLoader()), "pptx": (PythonPPTXLoader(),), "xlsx": (OpenpyxlLoader(),)}
        for kind, loaders_of_kind in loaders.items():
            for loader in loaders_of_kind:
                loader.load(files["real"][kind])
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        for kind, loaders_of_kind in loaders.items():
            for loader in loaders_of_kind:
                try:
                    loader.load(files["bombs"][kind])
                except ValueError:
                    pass
                else:
                    sys.exit("a bomb loaded")
        print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)
        """
    )
    import json

    finished = subprocess.run(
        [sys.executable, "-c", script, json.dumps({"real": office_files, "bombs": bombs})],
        capture_output=True, text=True, check=True, timeout=120,
    )
    growth_kib = int(finished.stdout.strip())
    assert growth_kib < 10 * 1024, f"peak memory grew by {growth_kib} KiB while refusing the bombs"


# --- Budgets on what the readers build from parts below the ratio floor ------------------------

# Empty elements, each a node of the tree the reader builds, inserted after a tag of the main part.
MANY_ELEMENTS = {
    "docx": (b"<w:body>", b"<w:p/>"),
    "pptx": (b"<p:spTree>", b"<p:extLst/>"),
    "xlsx": (b"<sheetData>", b'<row r="1"/>'),
}


def with_added_elements(office_files: dict[str, str], tmp_path: Path, kind: str, count: int) -> tuple[str, bytes]:
    """The fixture with `count` empty elements added to its main part, and that part as it was."""
    member = MAIN_PARTS[kind][0]
    after, element = MANY_ELEMENTS[kind]
    with zipfile.ZipFile(office_files[kind]) as archive:
        part = archive.read(member)
    assert after in part
    swollen = part.replace(after, after + element * count, 1)
    return rewrite_package(office_files[kind], tmp_path / f"elements-{count}.{kind}", replace={member: swollen}), part


@pytest.mark.parametrize(("factory", "kind"), [reader for reader in READERS if reader[1] != "xlsx"], ids=READER_IDS[:-1])
def test_a_part_of_too_many_elements_is_refused_before_it_is_parsed(office_files, tmp_path: Path, factory, kind: str) -> None:
    member = MAIN_PARTS[kind][0]
    source, _ = with_added_elements(office_files, tmp_path, kind, office_package.MAX_PACKAGE_ELEMENTS + 1)
    assert os.path.getsize(source) < 200_000

    with pytest.raises(PackageTooLargeError) as raised:
        factory().load(source)

    assert all(part in str(raised.value) for part in (source, repr(member), f"above the limit of {office_package.MAX_PACKAGE_ELEMENTS} elements"))


@pytest.mark.parametrize(("factory", "kind"), [reader for reader in READERS if reader[1] != "xlsx"], ids=READER_IDS[:-1])
def test_the_document_and_deck_loaders_take_the_package_bounds_as_settings(office_files, tmp_path: Path, factory, kind: str) -> None:
    source, part = with_added_elements(office_files, tmp_path, kind, 2000)
    factory().load(source)

    with pytest.raises(PackageTooLargeError) as raised:
        factory().load(source, max_package_elements=1000)
    assert "above the limit of 1000 elements" in str(raised.value)
    assert raised.value.debug_info["component"] in {factory.__name__, "PythonDOCXLoader"}
    with pytest.raises(PackageTooLargeError, match="bytes of XML in all"):
        factory().load(source, max_package_xml_size=len(part))


def workbook_with(office_files: dict[str, str], tmp_path: Path, cells: int, formats: int) -> str:
    """The report workbook with `cells` formatted empty cells added to its first sheet and `formats` cell formats to its stylesheet."""
    with zipfile.ZipFile(office_files["xlsx"]) as archive:
        sheet, styles = archive.read(MAIN_PARTS["xlsx"][0]), archive.read("xl/styles.xml")
    rows = "".join(f'<row r="{row}"><c r="A{row}" s="0"/></row>' for row in range(100, 100 + cells))
    sheet = sheet.replace(b"</sheetData>", rows.encode() + b"</sheetData>")
    styles = styles.replace(b"</cellXfs>", b'<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>' * formats + b"</cellXfs>")
    return rewrite_package(office_files["xlsx"], tmp_path / f"workbook-{cells}-{formats}.xlsx", replace={MAIN_PARTS["xlsx"][0]: sheet, "xl/styles.xml": styles})


def test_the_workbooks_cells_formats_and_xml_are_each_bounded_by_a_setting(office_files, tmp_path: Path) -> None:
    source = workbook_with(office_files, tmp_path, 1000, 1000)
    with zipfile.ZipFile(source) as archive:
        cells = sum(archive.read(name).count(b"<c ") for name in archive.namelist() if name.startswith("xl/worksheets/"))
        formats = archive.read("xl/styles.xml").count(b"<xf ")
        xml_size = sum(info.file_size for info in archive.infolist() if info.filename.endswith((".xml", ".rels")))
    expected = OpenpyxlLoader().load(source)
    assert expected[0]["metadata"]["raw_table"][:2] == [["Quarterly figures"] * 4, ["Region", "Opened", "Share", "Total"]]

    for setting, exact, named in (
        ("max_workbook_cells", cells, "cells in its sheets"),
        ("max_cell_formats", formats, "cell formats"),
        ("max_package_xml_size", xml_size, "bytes of XML in all"),
    ):
        assert OpenpyxlLoader().load(source, **{setting: exact})[0]["text"] == expected[0]["text"]
        with pytest.raises(PackageTooLargeError) as raised:
            OpenpyxlLoader().load(source, **{setting: exact - 1})
        assert all(part in str(raised.value) for part in (source, named, f"limit of {exact - 1}")), str(raised.value)


def test_the_default_budgets_refuse_a_small_workbook_of_many_formats_or_cells(office_files, tmp_path: Path) -> None:
    from kavo_ferrant.loader.xlsx import openpyxl_loader

    for cells, formats, named in ((0, openpyxl_loader.MAX_CELL_FORMATS, "cell formats"), (openpyxl_loader.MAX_WORKBOOK_CELLS, 0, "cells in its sheets")):
        source = workbook_with(office_files, tmp_path, cells, formats)

        with pytest.raises(PackageTooLargeError, match=named):
            OpenpyxlLoader().load(source)
