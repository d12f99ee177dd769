from __future__ import annotations

import pytest

from kavo_ferrant.parser.id_regulation.parser_utils import (
    _split_text_at_bare_annex_heading,
    presplit_at_annex_headings,
    presplit_at_article_boundaries,
    presplit_official_memorandum_inline_sub_points,
)

SOURCE_METADATA = {"page_number": 4, "coordinates": [1, 2, 3, 4]}


def source(text: object) -> dict:
    return {"text": text, "structure": "NarrativeText", "metadata": dict(SOURCE_METADATA)}


def piece_texts(split, text: str) -> list[str] | None:
    """The piece texts, or None when the element came back as the same object."""
    element = source(text)
    (result,) = [split([element])]
    if len(result) == 1 and result[0] is element:
        return None
    return [piece["text"] for piece in result]


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("Pasal 6\n(1) Isi.\nPasal 7 (1) Lain.", ["Pasal 6\n(1) Isi.", "Pasal 7 (1) Lain."], id="two-headers"),
        pytest.param(
            "KETENTUAN UMUM\nPasal 1\nDalam Peraturan ini", ["KETENTUAN UMUM", "Pasal 1\nDalam Peraturan ini"],
            id="text-before-first-header",
        ),
        pytest.param("Pasal 8A\nIsi\nPasal 8B\nIsi", ["Pasal 8A\nIsi", "Pasal 8B\nIsi"], id="lettered-numbers"),
        pytest.param("Pasal 6\nIsi pasal.", None, id="only-leading-header"),
        pytest.param("Isi.\nPasal 5 ayat (1) berlaku.", None, id="citation-line"),
        pytest.param("Isi.\npasal 5 berlaku.", None, id="lower-case-keyword"),
        pytest.param("Sebagaimana dimaksud dalam Pasal 7 berlaku.", None, id="mid-line-article"),
        pytest.param("BAB I KETENTUAN UMUM Pasal 1", ["BAB I KETENTUAN UMUM", "Pasal 1"], id="fused-chapter"),
        pytest.param("BAB I Pasal 1", ["BAB I", "Pasal 1"], id="bare-chapter"),
        pytest.param("Paragraf 2 Pasal 10", ["Paragraf 2", "Pasal 10"], id="paragraph-empty-title"),
        pytest.param("Bagian Kedua Tata cara yang berlaku Pasal 4", None, id="prose-title"),
        pytest.param(
            "BAB II ASAS Pasal 2 Penyelenggaraan berasaskan keadilan.\nPenjelasan lebih lanjut.",
            ["BAB II ASAS", "Pasal 2 Penyelenggaraan berasaskan keadilan.\nPenjelasan lebih lanjut."],
            id="text-after-fused-article-is-kept",
        ),
    ],
)
def test_article_boundaries(text: str, expected: list[str] | None) -> None:
    assert piece_texts(presplit_at_article_boundaries, text) == expected


def split_texts(texts: list[str]) -> list[str]:
    return [piece["text"] for piece in presplit_at_article_boundaries([source(text) for text in texts])]


@pytest.mark.parametrize(
    ("texts", "expected"),
    [
        pytest.param(
            ["Pasal 2", "b. pencabutan izin. Pasal 3 (1) Setiap orang wajib."],
            ["Pasal 2", "b. pencabutan izin.", "Pasal 3 (1) Setiap orang wajib."],
            id="after-a-list-item",
        ),
        pytest.param(
            ["BAB I KETENTUAN UMUM Pasal 1 Dalam Undang-undang ini yang dimaksud dengan: 1. Pembangunan adalah "
             "usaha. Pasal 2 Pembangunan berasaskan manfaat; Pasal 3 Tujuan.  BAB  II ASAS DAN TUJUAN  Pasal 4 "
             "Asas keadilan."],
            ["BAB I KETENTUAN UMUM", "Pasal 1 Dalam Undang-undang ini yang dimaksud dengan: 1. Pembangunan adalah usaha.",
             "Pasal 2 Pembangunan berasaskan manfaat;", "Pasal 3 Tujuan.", "BAB  II ASAS DAN TUJUAN",
             "Pasal 4 Asas keadilan."],
            id="page-in-one-block",
        ),
        pytest.param(
            ["Pasal 3", "Isi sebagaimana dimaksud dalam Pasal 4 berlaku. Pasal 4 ayat (2) dan Pasal 4 huruf a; "
             "dan Pasal 4 Undang-Undang. Pasal 2 Isi. Pasal 9 Isi. Pasal 4, Pasal 5"],
            None,
            id="citations-and-other-numbers",
        ),
        pytest.param(
            ["Pasal 81", "Isi. Pasal 81A Isi. Pasal 81B Isi. Pasal 82 Isi."],
            ["Pasal 81", "Isi.", "Pasal 81A Isi.", "Pasal 81B Isi.", "Pasal 82 Isi."],
            id="inserted-articles",
        ),
        pytest.param(
            ["Pasal 9", "Isi. Pasal 1O (1) Isi. Pasal 1I Isi. Pasal 12 Isi."],
            ["Pasal 9", "Isi.", "Pasal 1O (1) Isi.", "Pasal 1I Isi.", "Pasal 12 Isi."],
            id="scanned-capitals-for-digits",
        ),
        pytest.param(
            ["Pasal 1", "Isi. Pasal 1O Isi. Pasal 2 Isi. Pasal 3 Isi."],
            ["Pasal 1", "Isi.", "Pasal 1O Isi.", "Pasal 2 Isi.", "Pasal 3 Isi."],
            id="capital-o-as-an-inserted-article",
        ),
        pytest.param(
            ["Pasal 40", "PENJELASAN ATAS PERATURAN PEMERINTAH II. PASAL DEMI PASAL Pasal 1 Cukup jelas. "
             "Pasal 2 Ayat (1) Cukup jelas Pasal 3 Cukup  jelas."],
            ["Pasal 40", "PENJELASAN ATAS PERATURAN PEMERINTAH II. PASAL DEMI PASAL", "Pasal 1 Cukup jelas.",
             "Pasal 2 Ayat (1) Cukup jelas", "Pasal 3 Cukup  jelas."],
            id="elucidation-numbers-again",
        ),
        pytest.param(
            ["Menetapkan : PERATURAN PEMERINTAH TENTANG PERUBAHAN ATAS PERATURAN PEMERINTAH NOMOR 5 TAHUN 2001. Pasal I",
             "Beberapa ketentuan diubah. Pasal II Peraturan ini mulai berlaku."],
            ["Menetapkan : PERATURAN PEMERINTAH TENTANG PERUBAHAN ATAS PERATURAN PEMERINTAH NOMOR 5 TAHUN 2001.",
             "Pasal I", "Beberapa ketentuan diubah.", "Pasal II", "Peraturan ini mulai berlaku."],
            id="roman-articles",
        ),
        pytest.param(
            ["Pasal 69", "Klierens.   BAB VII  PENGECUALIAN DARI KEWAJIBAN   Pasal 70    Pemanfaatan zat. Bagian Kesatu "
             "Umum Pasal 71 Isi. Bagian Kedua Tata cara yang berlaku Pasal 72 Isi."],
            ["Pasal 69", "Klierens.", "BAB VII  PENGECUALIAN DARI KEWAJIBAN", "Pasal 70    Pemanfaatan zat.",
             "Bagian Kesatu Umum", "Pasal 71 Isi. Bagian Kedua Tata cara yang berlaku Pasal 72 Isi."],
            id="chapter-and-part-inside-a-line",
        ),
        pytest.param(
            ["Pasal 5", "a. perundang-undangan. BAB III PENYELENGGARAAN PELAYANAN PUBLIK Bagian Kesatu Organisasi "
             "Penyelenggara Pasal 6 (1) Isi."],
            ["Pasal 5", "a. perundang-undangan.", "BAB III PENYELENGGARAAN PELAYANAN PUBLIK",
             "Bagian Kesatu Organisasi Penyelenggara", "Pasal 6 (1) Isi."],
            id="list-item-chapter-part-and-article",
        ),
        pytest.param(
            ["Pasal 214", "Isi. Pasal 215 Isi; BAB XX KETENTUAN PENUTUP Pasal 216 Isi."],
            ["Pasal 214", "Isi.", "Pasal 215 Isi;", "BAB XX KETENTUAN PENUTUP", "Pasal 216 Isi."],
            id="headings-inside-the-previous-article",
        ),
        pytest.param(
            ["Pasal 28", "Isi. BAB III KONVENSI Pasal 29 Konvensi memuat. Pasal 5 Isi; BAB IV Pasal 7 Isi."],
            ["Pasal 28", "Isi.", "BAB III KONVENSI", "Pasal 29 Konvensi memuat. Pasal 5 Isi; BAB IV Pasal 7 Isi."],
            id="chapter-before-an-article-out-of-sequence-stays",
        ),
        pytest.param(
            ["Pasal 59", "Isi. BAB X... BAB X KETENTUAN PIDANA Pasal 60 Isi."],
            ["Pasal 59", "Isi. BAB X...", "BAB X KETENTUAN PIDANA", "Pasal 60 Isi."],
            id="chapter-catchword-then-chapter",
        ),
        pytest.param(
            ["Menetapkan: UNDANG-UNDANG TENTANG OTONOMI KHUSUS. BAB I \u2026 BAB I KETENTUAN UMUM Pasal 1 Isi. "
             "Pasal 2 \u2026 Pasal 2 Isi."],
            ["Menetapkan: UNDANG-UNDANG TENTANG OTONOMI KHUSUS. BAB I \u2026", "BAB I KETENTUAN UMUM",
             "Pasal 1 Isi. Pasal 2 \u2026", "Pasal 2 Isi."],
            id="catchwords-with-an-ellipsis-character",
        ),
        pytest.param(
            ["Pasal 6", "Isi. - 11 - Pasal 7 Isi.", "[ Pasal 8 Isi.", "- 12 - BAB II SANKSI Pasal 9 Isi."],
            ["Pasal 6", "Isi. - 11 -", "Pasal 7 Isi.", "[", "Pasal 8 Isi.", "- 12 -", "BAB II SANKSI", "Pasal 9 Isi."],
            id="page-numbers-and-stray-glyphs",
        ),
        pytest.param(
            ["Pasal 59", "Isi.", "BAB X", "SANKSI Bagian Pertama Sanksi Administratif Pasal 60 Isi."],
            ["Pasal 59", "Isi.", "BAB X", "SANKSI", "Bagian Pertama Sanksi Administratif", "Pasal 60 Isi."],
            id="chapter-title-part-and-article",
        ),
        pytest.param(
            ["Menetapkan : UNDANG-UNDANG TENTANG TELEKOMUNIKASI BAB I KETENTUAN UMUM Pasal 1 Dalam Undang-undang ini."],
            ["Menetapkan : UNDANG-UNDANG TENTANG TELEKOMUNIKASI", "BAB I KETENTUAN UMUM",
             "Pasal 1 Dalam Undang-undang ini."],
            id="first-chapter-after-the-enacting-words",
        ),
        pytest.param(
            ["Pasal 4", "Isi sesuai ketentuan UNDANG-UNDANG BAB II Pasal 9 Isi."], None,
            id="upper-case-word-before-a-cited-chapter",
        ),
        pytest.param(
            ["BAB II WILAYAH", "Pasal 6", "Isi di Kecamatan Karang Tinggi. BAB III URUSAN PEMERINTAHAN DAERAH",
             "Pasal 7", "Isi. BAB V KETENTUAN", "Pasal 8", "Isi. BAB IV Ketentuan lain"],
            ["BAB II WILAYAH", "Pasal 6", "Isi di Kecamatan Karang Tinggi.", "BAB III URUSAN PEMERINTAHAN DAERAH",
             "Pasal 7", "Isi. BAB V KETENTUAN", "Pasal 8", "Isi. BAB IV Ketentuan lain"],
            id="chapter-ending-a-block-is-the-next-chapter-with-an-upper-case-title",
        ),
        pytest.param(
            ["UNDANG-UNDANG TENTANG PERUBAHAN ATAS PENJELASAN UNDANG-UNDANG NOMOR 5", "Pasal 1",
             "Isi. Disahkan di Jakarta SOEKARNO. PENJELASAN UNDANG-UNDANG NOMOR 4 II. PASAL DEMI PASAL Pasal 1 Cukup "
             "jelas. PENJELASAN ATAS UNDANG-UNDANG Pasal 2 Cukup jelas."],
            ["UNDANG-UNDANG TENTANG PERUBAHAN ATAS PENJELASAN UNDANG-UNDANG NOMOR 5", "Pasal 1",
             "Isi. Disahkan di Jakarta SOEKARNO.", "PENJELASAN UNDANG-UNDANG NOMOR 4 II. PASAL DEMI PASAL",
             "Pasal 1 Cukup jelas. PENJELASAN ATAS UNDANG-UNDANG Pasal 2 Cukup jelas."],
            id="elucidation-heading-once-after-the-body",
        ),
        pytest.param(
            ["BAB II SANKSI", "Pasal 5", "Setiap orang dipidana sebagaimana dimaksud dalam BAB III KETENTUAN PIDANA",
             "Pasal 6", "Isi."],
            None,
            id="chapter-cited-at-a-block-end-stays",
        ),
        pytest.param(
            ["Pasal 1", "Isi.", "Pasal 2", "Isi. Ditetapkan di Jakarta\nJOKO WIDODO\nPENJELASAN ATAS UNDANG-UNDANG NOMOR 1"
             "\nI. UMUM\nHal ini sesuai dengan UUD.\nPasal 2 Undang-Undang Dasar 1945 mewajibkan negara.\n"
             "II. PASAL DEMI PASAL\nPasal 1\nCukup jelas.\nPasal 2\nCukup jelas."],
            ["Pasal 1", "Isi.", "Pasal 2", "Isi. Ditetapkan di Jakarta\nJOKO WIDODO",
             "PENJELASAN ATAS UNDANG-UNDANG NOMOR 1\nI. UMUM\nHal ini sesuai dengan UUD.\n"
             "Pasal 2 Undang-Undang Dasar 1945 mewajibkan negara.\nII. PASAL DEMI PASAL",
             "Pasal 1\nCukup jelas.", "Pasal 2\nCukup jelas."],
            id="citation-line-in-an-elucidation-that-opens-inside-a-text",
        ),
        pytest.param(
            ["BAB II SANKSI", "Bagian Kesatu Umum", "Pasal 5", "Isi. Bagian  KEDUA Sanksi Pidana Pasal 6 Isi."],
            ["BAB II SANKSI", "Bagian Kesatu Umum", "Pasal 5", "Isi.", "Bagian  KEDUA Sanksi Pidana", "Pasal 6 Isi."],
            id="next-part-of-the-chapter",
        ),
        pytest.param(
            ["BAB II SANKSI", "Pasal 5", "Isi sesuai UNDANG-UNDANG Bagian Ketiga Pasal 6 Isi."], None,
            id="part-out-of-order-is-a-citation",
        ),
        pytest.param(
            ["BAB II SANKSI", "Bagian Kesatu Umum", "Pasal 5", "Isi. Bagian Kesatu Umum Pasal 6 Isi."], None,
            id="part-seen-already-is-no-heading",
        ),
        pytest.param(
            ["BAB I UMUM", "Bagian Pertama Asas", "Pasal 1", "Isi. Bagian Kedua Tujuan Pasal 2 Isi. BAB II LAIN "
             "Bagian Kesatu Izin Pasal 3 Isi. Bagian Kedua Pencabutan Pasal 4 Isi. Bagian Kedua Pasal 5 Isi."],
            ["BAB I UMUM", "Bagian Pertama Asas", "Pasal 1", "Isi.", "Bagian Kedua Tujuan", "Pasal 2 Isi.",
             "BAB II LAIN", "Bagian Kesatu Izin", "Pasal 3 Isi.", "Bagian Kedua Pencabutan",
             "Pasal 4 Isi. Bagian Kedua Pasal 5 Isi."],
            id="each-chapter-numbers-its-parts-from-the-first",
        ),
        pytest.param(
            ["BAB IV", "Bagian Kesebelas Umum", "Pasal 5", "Isi. Bagian Kedua Belas Lain Pasal 6 Isi."],
            ["BAB IV", "Bagian Kesebelas Umum", "Pasal 5", "Isi.", "Bagian Kedua Belas Lain", "Pasal 6 Isi."],
            id="ordinal-of-two-words",
        ),
    ],
)
def test_headings_inside_a_line(texts: list[str], expected: list[str] | None) -> None:
    assert split_texts(texts) == (expected or texts)


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("Ditetapkan di Jakarta\nLAMPIRAN I\nFORMULIR", ["Ditetapkan di Jakarta", "LAMPIRAN I", "FORMULIR"],
                     id="prefix-heading-suffix"),
        pytest.param("SALINAN\nLAMPIRAN I\nFORMULIR", ["SALINAN\nLAMPIRAN I", "FORMULIR"], id="copy-mark-stays"),
        pytest.param("SALINAN\nLAMPIRAN I", None, id="copy-mark-and-heading-alone"),
        pytest.param("LAMPIRAN I\nLAMPIRAN II", ["LAMPIRAN I", "LAMPIRAN II"], id="two-headings"),
        pytest.param("A\nLAMPIRAN I\nB\nLAMPIRAN II\nC", ["A", "LAMPIRAN I", "B", "LAMPIRAN II", "C"], id="repeated"),
        pytest.param("Lampiran I\nFORMULIR", None, id="title-case-reference"),
        pytest.param("LAMPIRAN I", None, id="one-line"),
        pytest.param("Ditetapkan\r\ndi Jakarta\rLAMPIRAN I.A\u2028FORMULIR\r\nISIAN", ["Ditetapkan\ndi Jakarta", "LAMPIRAN I.A", "FORMULIR\nISIAN"],
                     id="other-line-breaks"),
    ],
)
def test_bare_annex_headings(text: str, expected: list[str] | None) -> None:
    assert piece_texts(presplit_at_annex_headings, text) == expected


def test_unsplit_annex_text_is_the_argument_itself() -> None:
    text = "Lampiran I\nFORMULIR"
    (part,) = _split_text_at_bare_annex_heading(text)
    assert part is text


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("a. Menyampaikan laporan; dan b. Menyimpan dokumen", ["a. Menyampaikan laporan; dan", "b. Menyimpan dokumen"],
                     id="letters"),
        pytest.param("foo; atau 2) bar", ["foo; atau", "2) bar"], id="digits-with-bracket"),
        pytest.param("a. x; DAN b. y; atau c. z", ["a. x; DAN", "b. y; atau", "c. z"], id="three-any-case"),
        pytest.param("foo; dan bar", None, id="no-marker"),
        pytest.param("foo; dan b.", None, id="marker-at-end"),
    ],
)
def test_inline_sub_points(text: str, expected: list[str] | None) -> None:
    assert piece_texts(presplit_official_memorandum_inline_sub_points, text) == expected


@pytest.mark.parametrize(
    "split",
    [presplit_at_article_boundaries, presplit_at_annex_headings, presplit_official_memorandum_inline_sub_points],
    ids=["article", "annex", "sub-points"],
)
def test_pieces_copy_one_level_and_unsplit_elements_stay(split) -> None:
    fused = {
        "text": "Pasal 1\nIsi\nPasal 2\nIsi; dan b. lagi\nLAMPIRAN I\nFORMULIR",
        "structure": "NarrativeText",
        "metadata": {"page_number": 4, "coordinates": [1, 2, 3, 4]},
    }
    empty, missing, blank = {"text": None}, {"metadata": {}}, {"text": "", "metadata": None}
    elements = [empty, fused, missing, blank]
    result = split(elements)
    assert result[0] is empty and result[-2] is missing and result[-1] is blank
    pieces = result[1:-2]
    assert len(pieces) >= 2
    for piece in pieces:
        assert list(piece) == ["text", "structure", "metadata"]
        assert piece["metadata"] == fused["metadata"] and piece["metadata"] is not fused["metadata"]
        assert piece["metadata"]["coordinates"] is fused["metadata"]["coordinates"]
    pieces[0]["metadata"]["regulation_structure"] = "body"
    assert "regulation_structure" not in fused["metadata"] and "regulation_structure" not in pieces[1]["metadata"]
    assert split([]) == []


def test_pieces_of_an_element_without_metadata_get_their_own_mapping() -> None:
    (first, second) = presplit_at_article_boundaries([{"structure": "X", "text": "BAB I Pasal 1"}])
    assert list(first) == ["structure", "text", "metadata"] and first["metadata"] == {}
    assert first["metadata"] is not second["metadata"]
