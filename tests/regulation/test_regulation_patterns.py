"""The regulation patterns on their own examples, and the engine's pattern class
against re on those examples and on whole regulations and their lines.

Each case is (pattern name, operation, text, expected). For "match", "search" and
"fullmatch" the expected value is None (no match), a string (the whole match), a
tuple (all numbered groups) or a dict (a subset of the named groups); for
"findall" and "split" it is the host engine's list.
"""

from __future__ import annotations

import re
from typing import Any

import pytest

from kavo_ferrant.utils import id_regulation_constants as constants
from kavo_ferrant.utils import native_pattern

Case = tuple[str, str, str, Any]

STRUCTURE_PATTERN_CASES: list[Case] = [
    ("ARTICLE_HEADER_RE", "match", "Pasal5", ("5",)),
    ("ARTICLE_HEADER_RE", "match", "Pasal 12A", ("12A",)),
    ("ARTICLE_HEADER_RE", "match", "Pasal\n7", ("7",)),
    ("ARTICLE_HEADER_RE", "match", "Pasal 12AB", None),
    ("ARTICLE_HEADER_RE", "match", "pasal 5", None),
    ("ARTICLE_HEADER_LEAD_RE", "match", "Pasal 3 Ketentuan", ("3",)),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 5 Ketentuan Umum", ("5",)),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 5\nSetiap orang wajib", ("5",)),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 5 ayat (1) berbunyi", None),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 5, Pasal 6", None),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 5 mengatur", None),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 5.", ("5",)),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "PASAL 5 .\n(1) Isi", ("5",)),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 5. 1. Anggota", ("5",)),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 5. ayat (1) berbunyi", None),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 10 . . .", None),
    ("ARTICLE_HEADER_PREFIX_RE", "match", "Pasal 7...", None),
    (
        "ARTICLE_SPLIT_RE",
        "split",
        "Menimbang\nPasal 1\nIsi\nPasal 2A\nIsi\nPasal 3 ayat (1) berbunyi",
        ["Menimbang\n", "Pasal 1\nIsi\n", "Pasal 2A\nIsi\nPasal 3 ayat (1) berbunyi"],
    ),
    ("ARTICLE_ROMAN_RE", "match", "Pasal II", ("II",)),
    ("ARTICLE_ROMAN_RE", "match", "Pasal 2", None),
    ("ARTICLE_INLINE_HEADING_RE", "search", "pencabutan izin. Pasal 3 (1) Setiap", {"heading": "Pasal 3", "number": "3"}),
    ("ARTICLE_INLINE_HEADING_RE", "search", "Cukup  jelas Pasal 2A Ayat (1)", {"number": "2A"}),
    ("ARTICLE_INLINE_HEADING_RE", "search", "TENTANG PERUBAHAN. Pasal I", {"number": "I"}),
    ("ARTICLE_INLINE_HEADING_RE", "search", "izin. BAB II ASAS Pasal 2", {"heading": "BAB II", "structural": "BAB II"}),
    ("ARTICLE_INLINE_HEADING_RE", "search", "izin; Bagian Kedua Umum", {"structural": "Bagian Kedua"}),
    ("ARTICLE_INLINE_HEADING_RE", "search", "dimaksud dalam Pasal 3 berlaku", None),
    ("ARTICLE_INLINE_HEADING_RE", "search", "izin. Pasal 3 ayat (2) berlaku", None),
    ("ARTICLE_INLINE_HEADING_RE", "search", "izin. Pasal 3 huruf a berlaku", None),
    ("ARTICLE_INLINE_HEADING_RE", "search", "izin; dan Pasal 3 Undang-Undang", None),
    ("ARTICLE_INLINE_HEADING_RE", "search", "izin. Pasal 3, Pasal 4", None),
    ("ARTICLE_INLINE_HEADING_RE", "search", "pengumuman. PASAL 7. Undang-undang ini", {"number": "7"}),
    ("ARTICLE_HEADING_AHEAD_RE", "search", "BAB II ASAS DAN TUJUAN\tpasal 2A Isi", {"pasal": "pasal 2A"}),
    ("ARTICLE_HEADING_AHEAD_RE", "search", "BAB II ASAS Pasal \u0663", None),
    ("INNER_STRUCTURAL_HEADING_RE", "search", "BAB III IZIN  Bagian Kesatu Umum", {"heading": "Bagian Kesatu"}),
    ("INNER_STRUCTURAL_HEADING_RE", "search", "Bagian Kedua Izin Paragraf 1 Umum", {"heading": "Paragraf 1"}),
    ("INNER_STRUCTURAL_HEADING_RE", "search", "BAB III BAGIAN KEDUA DARI IZIN", {"heading": "BAGIAN KEDUA"}),
    ("INNER_STRUCTURAL_HEADING_RE", "search", "BAB III BAGIANNYA KEDUA", None),
    (
        "ARTICLE_STRUCTURAL_TRAILING_RE",
        "match",
        "BAB I\nKETENTUAN UMUM\nPasal 1\nPasal 2",
        {"title": "BAB I\nKETENTUAN UMUM", "title_body": "\nKETENTUAN UMUM", "pasal": "Pasal 1"},
    ),
    (
        "ARTICLE_STRUCTURAL_TRAILING_RE",
        "match",
        "BAB I Pasal 1 Pasal 2",
        {"title_body": " Pasal 1", "pasal": "Pasal 2"},
    ),
    ("ARTICLE_STRUCTURAL_TRAILING_RE", "match", "Paragraf 2 Pasal 10", {"title_body": "", "pasal": "Pasal 10"}),
    ("CHAPTER_RE", "match", "BAB I\nKETENTUAN UMUM", ("I", "KETENTUAN UMUM")),
    ("CHAPTER_RE", "match", "BAB IVA", ("IV", None)),
    ("CHAPTER_RE", "match", "Bab I", None),
    ("CHAPTER_RE", "match", "BAB X. KETENTUAN PIDANA", ("X", "KETENTUAN PIDANA")),
    ("PART_RE", "match", "Bagian Kedua Puluh Satu", {"part_number": "Kedua Puluh Satu", "title": None}),
    ("PART_RE", "match", "Bagian Keduabelas", {"part_number": "Keduabelas"}),
    ("PART_RE", "match", "Bagian PERTAMA", {"part_number": "PERTAMA"}),
    ("PART_RE", "match", "Bagian Kesatu\nPersyaratan", {"part_number": "Kesatu", "title": "Persyaratan"}),
    ("PART_RE", "match", "Bagian Kesatu dan seterusnya", None),
    ("PART_RE", "match", "Bagian Kesatu\nPersyaratan\nUmum", None),
    ("PARAGRAPH_RE", "match", "Paragraf 2 Persyaratan", ("2", "Persyaratan")),
    ("SUBPARAGRAPH_RE", "match", "Subparagraf 1", ("1", None)),
    ("EXPLANATION_RE", "match", "PENJELASAN\nATAS", "PENJELASAN"),
    ("EXPLANATION_RE", "match", "Penjelasan", None),
    ("EXPLANATION_RE", "match", "MEMORI PENJELASAN ATAS", "MEMORI PENJELASAN"),
    ("EXPLANATION_RE", "match", "MEMORI - PENJELASAN MENGENAI", "MEMORI - PENJELASAN"),
    ("EXPLANATION_RE", "match", "MEMORI-PENDJELASAN", "MEMORI-PENDJELASAN"),
    ("EXPLANATION_RE", "match", "MEMORI –\nPENJELASAN", "MEMORI –\nPENJELASAN"),
    ("EXPLANATION_RE", "match", "MEMORI - - PENJELASAN", None),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "SOEKARNO MEMORI - PENJELASAN\n", "MEMORI - PENJELASAN"),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "No. 4279 P E N J E L A S A N ATAS UNDANG-UNDANG",
     "P E N J E L A S A N ATAS"),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "INDONESIA PENDJELASAN ATAS", "PENDJELASAN ATAS"),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "dalam Penjelasan atas Undang-Undang", None),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "MEGAWATI\nPENJELASAN\nATAS", "PENJELASAN\nATAS"),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "ttd. MEGAWATI PENJELASAN", "PENJELASAN"),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "PENJELASAN UMUM", None),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "SOEKARNO. PENJELASAN UNDANG-UNDANG NOMOR 4", "PENJELASAN UNDANG-UNDANG"),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "- 6 - PENJELASAN UNDANG UNDANG NO 7", "PENJELASAN UNDANG UNDANG"),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "JUANDA   MEMORI PENJELASAN  MENGENAI  RANCANGAN",
     "MEMORI PENJELASAN  MENGENAI"),
    ("EXPLANATION_INLINE_HEADING_RE", "search", "Penjelasan mengenai tarip", None),
    ("EXPLANATION_RE", "match", "PENDJELASAN\nATAS", "PENDJELASAN"),
    ("PASAL_DEMI_PASAL_RE", "search", "II. Pasal  demi\npasal", "Pasal  demi\npasal"),
    ("EXPLANATION_AMENDMENT_ITEM_RE", "match", "Pasal I Angka 3", ("I", "3")),
    ("EXPLANATION_NUMBER_RE", "match", "Angka 12", ("12",)),
    ("EXPLANATION_NUMBER_RE", "match", "Angka 4 . .", ("4",)),
    ("EXPLANATION_NUMBER_PREFIX_RE", "match", "Angka 12", ("1", "2")),
    ("EXPLANATION_NUMBER_PREFIX_RE", "match", "Angka 3. Cukup jelas.\nLanjut", ("3", "Cukup jelas.\nLanjut")),
    ("OFFICIAL_MEMORANDUM_TITLE_RE", "match", "SURAT EDARAN MENTERI\nNOMOR 4", "SURAT EDARAN MENTERI\nNOMOR"),
    ("OFFICIAL_MEMORANDUM_TITLE_RE", "match", "SURAT\nEDARAN  MENTERI NOMOR 4", "SURAT\nEDARAN  MENTERI NOMOR"),
    ("OFFICIAL_MEMORANDUM_POINT_HEADER_RE", "match", "1. Latar Belakang", ("1",)),
    ("OFFICIAL_MEMORANDUM_SUB_POINT_HEADER_RE", "match", "a) isi", "a) "),
    ("OFFICIAL_MEMORANDUM_SUB_POINT_HEADER_RE", "match", "A. isi", None),
    (
        "OFFICIAL_MEMORANDUM_INLINE_SUB_POINT_SPLIT_RE",
        "split",
        "a. satu; dan b. dua; ATAU C. tiga",
        ["a. satu", "b. dua", "C. tiga"],
    ),
    ("_OFFICIAL_MEMORANDUM_POINT_MARKER_RE", "match", "12. Bank wajib", ("12", ".")),
    ("_OFFICIAL_MEMORANDUM_POINT_MARKER_RE", "match", "3)", ("3", ")")),
    ("_OFFICIAL_MEMORANDUM_POINT_MARKER_RE", "match", "b. kebenaran", ("b", ".")),
    ("_OFFICIAL_MEMORANDUM_POINT_MARKER_RE", "match", "a.n. Menteri", None),
    ("_OFFICIAL_MEMORANDUM_POINT_MARKER_RE", "match", "1.5 juta", None),
    # A number of any length: the run of consecutive numbers, not the pattern, tells a point from a year.
    ("_OFFICIAL_MEMORANDUM_POINT_MARKER_RE", "match", "10000. Bank", ("10000", ".")),
    (
        "_OFFICIAL_MEMORANDUM_JOINED_POINT_RE",
        "findall",
        "sebagai berikut: 1. satu; 2) dua.\n3. tiga Nomor 4. empat Rp1.500. 5 juta; b) lima. A. enam; 1000. seribu",
        [("1", "."), ("2", ")"), ("3", "."), ("b", ")"), ("1000", ".")],
    ),
    ("OFFICIAL_MEMORANDUM_CLOSING_RE", "match", "Demikian untuk dilaksanakan.", "Demikian"),
    ("DECISION_DECLARATION_RE", "match", "MEMUTUSKAN :", "MEMUTUSKAN :"),
    ("DECISION_CLAUSE_HEADER_RE", "match", "KESATU : Menetapkan tarif\nsebagai berikut", {"clause_number": "KESATU"}),
    ("DECISION_CLAUSE_HEADER_RE", "match", "Menetapkan : KESATU : Isi", {"clause_number": "KESATU"}),
    ("DECISION_CLAUSE_HEADER_RE", "match", "KEDUA BELAS : isi", {"clause_number": "KEDUA BELAS"}),
    ("DECISION_CLAUSE_HEADER_RE", "match", "KEDUABELAS: isi", {"clause_number": "KEDUABELAS"}),
    ("DECISION_CLAUSE_HEADER_RE", "match", "KESATU menetapkan", None),
    ("INSTRUCTION_DECLARATION_RE", "search", "dengan ini MENGINSTRUKSIKAN :", "MENGINSTRUKSIKAN :"),
    ("INSTRUCTION_HEADER_RE", "match", "UNTUK KEDUA : melaksanakan", {"instruction_number": "KEDUA"}),
    ("ANNEX_HEADING_RE", "match", "LAMPIRAN", {"number": None}),
    ("ANNEX_HEADING_RE", "match", "Lampiran II", {"number": "II"}),
    ("ANNEX_HEADING_RE", "match", "LAMPIRAN civil", {"number": "civil"}),
    (
        "ANNEX_REFERENCE_HEADING_RE",
        "match",
        "LAMPIRAN I\nPERATURAN MENTERI KEUANGAN\nNOMOR 12",
        {"number": "I"},
    ),
    ("ANNEX_BARE_HEADING_LINE_RE", "match", "SALINAN LAMPIRAN II", {"number": "II"}),
    ("ANNEX_BARE_HEADING_LINE_RE", "match", "Lampiran II", None),
    ("ANNEX_SALINAN_ONLY_RE", "match", "SALINAN ", "SALINAN "),
    ("ANNEX_LOOSE_HEADING_RE", "match", "LAMPIRAN", None),
    ("ANNEX_LOOSE_HEADING_RE", "match", "LAMPIRAN II", None),
    ("ANNEX_LOOSE_HEADING_RE", "match", "Lampiran ini", None),
    ("ANNEX_LOOSE_HEADING_RE", "match", "LAMPIRAN II PERATURAN MENTERI KEUANGAN", {"number": "II"}),
    ("CLOSING_START_RE", "match", "agar setiap orang mengetahuinya, memerintahkan", "agar setiap orang mengetahuinya"),
    ("ENACTMENT_START_RE", "match", "Diundangkan di Jakarta", ("Diundangkan di",)),
    ("GAZETTE_HEADER_START_RE", "match", "LEMBARAN NEGARA\nREPUBLIK INDONESIA", "LEMBARAN NEGARA"),
    ("CLOSING_START_RE", "match", "Agar  setiap\norang mengetahuinya", "Agar  setiap\norang mengetahuinya"),
    ("ENACTMENT_START_RE", "match", "Ditetapkan\ndi Jakarta", ("Ditetapkan\ndi",)),
    ("GAZETTE_HEADER_START_RE", "match", "LEMBARAN  NEGARA", "LEMBARAN  NEGARA"),
    ("ENACTMENT_TAIL_MARK_RE", "findall", "JOKO WIDODO Diundangkan di Jakarta pada tanggal 2 Mei ttd. YASONNA",
     ["Diundangkan", "pada tanggal", "ttd."]),
    ("ENACTMENT_TAIL_MARK_RE", "findall", "LEMBARA NEGARA TAHUN 1965 NOMOR 78 Salinan sesuai dengan aslinya NIP 1960",
     ["LEMBARA NEGARA", "TAHUN 1965 NOMOR", "Salinan sesuai dengan aslinya", "NIP"]),
    ("ENACTMENT_TAIL_MARK_RE", "findall", "Susunan keanggotaan tim", []),
    ("TAIL_CLOSING_MARK_RE", "match", "t.t.d.", "t.t.d"),
    ("TAIL_CLOSING_MARK_RE", "match", "TAMBAHAN LEMBARAN NEGARA", "TAMBAHAN LEMBARAN NEGARA"),
    ("TAIL_CLOSING_MARK_RE", "match", "Ditetapkan di", None),
    ("PAGE_NUMBER_BOILERPLATE_RE", "search", "halaman \u2013 3 \u2013 dari", "\u2013 3 \u2013"),
    ("LEADING_PAGE_NUMBER_RE", "match", "- 12 - Pasal 5", "- 12 - "),
    ("HEADING_LEAD_NOISE_RE", "match", "- 11 - Pasal 16", "- 11 - "),
    ("HEADING_LEAD_NOISE_RE", "match", "[ Pasal 76", "[ "),
    ("HEADING_LEAD_NOISE_RE", "match", "\u201cPasal 7", None),
    ("HEADING_LEAD_NOISE_RE", "match", "(1) Isi", None),
    (
        "PRESIDENTIAL_MASTHEAD_BOILERPLATE_RE",
        "search",
        "PRESIDEN\nREPUBLIK INDONESIA\n- 3 -",
        "PRESIDEN\nREPUBLIK INDONESIA\n- 3 -",
    ),
    ("SCANNER_WATERMARK_BOILERPLATE_RE", "search", "Scanned by CamScanner", "Scanned by CamScanner"),
    ("PAGE_SK_STAMP_RE", "match", "SK No 247721 A", "SK No 247721 A"),
    ("PAGE_SK_STAMP_RE", "match", "SK No 247721A", None),
    ("PAGE_SK_STAMP_RE", "match", "SK  No\n247721 A", "SK  No\n247721 A"),
    ("IMAGE_PLACEHOLDER_ELEMENT_RE", "match", "[image_3]", "[image_3]"),
    ("SK_NUMBER_BOILERPLATE_RE", "search", "Agar . . . SK No247057A", "SK No247057A"),
    ("NEXT_PAGE_PREVIEW_BOILERPLATE_RE", "search", "b. Pelaksanaan . . .", "b. Pelaksanaan . . ."),
    ("NEXT_PAGE_PREVIEW_BOILERPLATE_RE", "search", "(2) Dalam \u2026", "(2) Dalam \u2026"),
    ("NEXT_PAGE_PREVIEW_BOILERPLATE_RE", "fullmatch", "BAB XVIII ....", "BAB XVIII ...."),
    ("NEXT_PAGE_PREVIEW_BOILERPLATE_RE", "fullmatch", "BAB I\u2026.", "BAB I\u2026."),
    ("NEXT_PAGE_PREVIEW_BOILERPLATE_RE", "fullmatch", "Pasal 12 . . . .", "Pasal 12 . . . ."),
    ("NEXT_PAGE_PREVIEW_BOILERPLATE_RE", "fullmatch", "BAB X.", None),
    (
        "NEXT_PAGE_PREVIEW_BOILERPLATE_RE",
        "search",
        "Rp 5.000.000 (lima juta rupiah)...",
        "Rp 5.000.000 (lima juta rupiah)...",
    ),
    ("PAGE_FURNITURE_DIGIT_RUN_RE", "findall", "- 12 - dari 40", ["12", "40"]),
    ("PAGE_FURNITURE_EXCLUDED_RE", "match", "SALINAN LAMPIRAN I", "SALINAN LAMPIRAN"),
    ("PAGE_FURNITURE_EXCLUDED_RE", "match", "Lampirannya", None),
    ("DISTRIBUTION_LIST_RE", "match", "Tembusan:", "Tembusan"),
    ("PREAMBLE_LIST_RE", "match", "Mengingat : 1. Undang-Undang", "Mengingat : "),
    ("PREAMBLE_LIST_RE", "match", "Kepada Yth.", "Kepada Yth."),
    ("PREAMBLE_LIST_RE", "match", "Mengingat bahwa", None),
]

METADATA_PATTERN_CASES: list[Case] = [
    ("AMENDMENT_INDICATOR_RE", "search", "tentang Perubahan atas", "Perubahan"),
    ("AMENDMENT_ITEM_RE", "match", "12. Ketentuan", ("12",)),
    ("AMENDMENT_OPERATION_RE", "search", "Pasal 5 DIUBAH sehingga", ("DIUBAH",)),
    ("AMENDMENT_OPERATION_RE", "findall", "disisipi 1 Pasal; ditambah 1 ayat; ditambahkan; ditambahan", ["disisipi", "ditambah", "ditambahkan"]),
    ("AMENDMENT_DIRECTIVE_LEAD_RE", "match", "1. Ketentuan Pasal 5 diubah", "1. Ketentuan"),
    ("AMENDMENT_DIRECTIVE_LEAD_RE", "match", "2. Di antara Pasal 5 dan Pasal 6", "2. Di antara"),
    ("AMENDMENT_DIRECTIVE_LEAD_RE", "match", "3. Diantara Pasal 7", "3. Diantara"),
    ("AMENDMENT_DIRECTIVE_LEAD_RE", "match", "4.. Pasal 9 dihapus", "4.. Pasal"),
    ("AMENDMENT_DIRECTIVE_LEAD_RE", "match", "5. ketentuan Pasal 5", None),
    ("AMENDMENT_DIRECTIVE_LEAD_UNNUMBERED_RE", "match", "Ketentuan Pasal 5 diubah", "Ketentuan"),
    (
        "AMENDMENT_DIRECTIVE_SUBJECT_RE",
        "findall",
        "Ketentuan Pasal 5, BAB III, Bagian Kedua, dan Paragraf 2",
        ["Pasal 5", "BAB III", "Bagian Kedua", "Paragraf 2"],
    ),
    ("TETAP_ONLY_ITEM_RE", "match", "5. Pasal 7 tetap", ("5",)),
    ("TETAP_ONLY_ITEM_RE", "match", "5. Pasal 7. tetap", None),
    ("ELUCIDATION_CHANGE_ITEM_RE", "match", "49. Pasal 41 tetap dengan perubahan penjelasan Pasal 41", ("49",)),
    ("ELUCIDATION_CHANGE_ITEM_RE", "match", "49. Pasal 41 tetap", None),
    ("TARGET_ARTICLE_RE", "findall", "Di antara Pasal 5 dan Pasal 6A disisipkan", ["5", "6A"]),
    ("GROUP_INSERT_KIND_RE", "match", " 2 (dua) Bagian, yakni", " 2 (dua) Bagian"),
    (
        "AMENDMENT_GROUP_SUBJECT_RE",
        "match",
        "3. Judul Bagian Kedua BAB III diubah",
        {"chapter": None, "part": "Kedua", "subparagraph": None, "paragraph": None},
    ),
    (
        "AMENDMENT_GROUP_SUBJECT_RE",
        "match",
        "4. Judul Subparagraf 2 diubah",
        {"subparagraph": "2", "paragraph": None},
    ),
    ("AMENDMENT_GROUP_SUBJECT_UNNUMBERED_RE", "match", "Judul BAB III diubah", {"chapter": "III"}),
    ("AMENDMENT_GROUP_LOCATIVE_RE", "search", "disisipkan dalam BAB III", {"chapter": "III"}),
    ("DIRECTIVE_GROUP_SUBJECT_RE", "match", "4. Ketentuan BAB III diubah", "4. Ketentuan BAB"),
    ("DIRECTIVE_GROUP_SUBJECT_RE", "match", "4. Pasal 5 diubah", None),
    ("AMENDMENT_CONTAINER_LEAD_RE", "search", "Beberapa ketentuan dalam Undang-Undang", "Beberapa ketentuan"),
    (
        "AMENDMENT_CONTAINER_CITATION_RE",
        "search",
        "Undang - Undang Nomor 7 Tahun 2021 tentang",
        "Undang - Undang Nomor 7 Tahun 2021",
    ),
    ("AMENDMENT_CONTAINER_TAIL_RE", "search", "diubah sebagai berikut:", "diubah sebagai berikut:"),
    ("AMENDMENT_CONTAINER_TAIL_RE", "search", "Pasal 81A disisipi sebagai berikut:", "disisipi sebagai berikut:"),
    ("TENTANG_RE", "search", "TENTANG\nBEA METERAI\nDengan Rahmat Tuhan", ("BEA METERAI\n",)),
    ("TENTANG_RE", "search", "tentang PENGUPAHAN\nPresiden Republik Indonesia,", ("PENGUPAHAN\n",)),
    ("TENTANG_RE", "search", "TENTANG BEA METERAI DENGAN  RAHMAT TUHAN", ("BEA METERAI ",)),
    ("AMENDMENT_SUBJECT_RE", "match", "PERUBAHAN KEDUA ATAS UNDANG-UNDANG", "PERUBAHAN KEDUA ATAS"),
    ("AMENDMENT_SUBJECT_RE", "match", "PERUBAHAN TARIF DAN TATA CARA ATAS", None),
    ("RATIFICATION_RE", "match", "PENETAPAN PERPPU NOMOR 2 MENJADI UNDANG-UNDANG", "PENETAPAN PERPPU NOMOR 2 MENJADI UNDANG"),
    ("REGULATION_NUMBER_RE", "search", "NOMOR PER-12/PJ/2020", ("PER-12/PJ/2020", "PER-")),
    ("REGULATION_NUMBER_RE", "search", "NOMOR 36 TAHUN 2021", ("36", None)),
    ("REGULATION_NUMBER_RE", "search", "NOMOR 16/M-IND/PER/2/2011", ("16/M-IND/PER/2/2011", None)),
    ("REGULATION_NUMBER_RE", "search", "NOMOR 16/M- IND/PER/2/2011 tentang", ("16/M- IND/PER/2/2011", None)),
    ("REGULATION_NUMBER_RE", "search", "NOMOR 16/2011 - tentang", ("16/2011", None)),
    ("REGULATION_NUMBER_RE", "search", "Nomor: 112 / PMK.03 / 2022.", ("112 / PMK.03 / 2022.", None)),
    ("NOMOR_TAHUN_ALPHA_RE", "search", "nomor PM 6 tahun 2025", ("PM 6", "2025")),
    ("NOMOR_TAHUN_ALPHA_RE", "search", "NOMOR pm 6 TAHUN 2025", None),
    ("NOMOR_TAHUN_ROMAN_RE", "search", "NOMOR I TAHUN 2025", ("I", "2025")),
    ("NOMOR_TAHUN_RE", "search", "NOMOR 5 PRP. TAHUN 1959", ("5", "1959")),
    ("NOMOR_TAHUN_RE", "search", "NOMOR 42TAHUN2022", ("42", "2022")),
    ("NOMOR_TAHUN_RE", "search", "NOMOR 42 TAHUN 20221", None),
    ("NOMOR_TAHUN_RE", "search", "NOMOR : 1 TAHUN 2022", ("1", "2022")),
    ("NOMOR_TAHUN_RE", "search", "NOMOR :: 1 TAHUN 2022", None),
    ("NOMOR_TAHUN_RE", "search", "No. 14 Tahun 1969", None),
    ("CITED_NOMOR_TAHUN_RE", "search", "Undang-undang No. 14 Tahun 1969", ("14", "1969")),
    ("CITED_NOMOR_TAHUN_RE", "search", "Undang-undang Nomer. 19 Tahun 1947", ("19", "1947")),
    ("CITED_NOMOR_TAHUN_RE", "search", "UNDANG-UNDANG NOMOR 5 TAHUN 1960", ("5", "1960")),
    ("CITED_NOMOR_TAHUN_RE", "search", "Staatsblad 1927 Nomen 5 Tahun 1927", None),
    ("YEAR_RE", "search", "kode 201920", None),
    ("YEAR_RE", "search", "tahun 2019.", ("2019",)),
    ("LEGISLATION_TYPE_FROM_NUMBER_RE", "search", "5/POJK.03/2019", ("POJK",)),
    ("STATE_GAZETTE_CONTEXT_RE", "search", "(Tambahan Lembaran Negara Nomor", ("Tambahan Lembaran Negara",)),
    ("STATE_GAZETTE_CONTEXT_RE", "search", "(Tambahan Lembaran\nNegara Nomor", ("Tambahan Lembaran\nNegara",)),
    (
        "STATE_GAZETTE_DECLARATION_RE",
        "search",
        "LEMBARAN NEGARA REPUBLIK INDONESIA TAHUN 2019 NOMOR 75",
        "LEMBARAN NEGARA REPUBLIK INDONESIA TAHUN 2019 NOMOR 75",
    ),
    ("COURT_CONTEXT_RE", "search", "berdasarkan Putusan Mahkamah", ("Putusan",)),
    ("LEGAL_BASIS_BLOCK_RE", "search", "Mengingat : 1. UU\nmemutuskan: x", ("1. UU\n",)),
    ("LEGAL_BASIS_ITEM_SPLIT_RE", "split", "1. UU\n2. PP\n3.Perpres", ["", "1. UU\n", "2. PP\n3.Perpres"]),
    (
        "REGULATION_CITATION_RE",
        "search",
        "Peraturan Menteri Keuangan Nomor 18/PMK.03/2021 tentang",
        {"type": "Peraturan Menteri Keuangan", "number": "18/PMK.03/2021", "year": None},
    ),
    (
        "REGULATION_CITATION_RE",
        "search",
        "Undang-\nUndang Nomor 13 Tahun 1985 tentang",
        {"type": "Undang-\nUndang", "number": "13", "year": "1985"},
    ),
    (
        "REGULATION_CITATION_RE",
        "search",
        "Undang-undang No. 14 Tahun 1969 tentang",
        {"type": "Undang-undang", "number": "14", "year": "1969"},
    ),
    (
        "REGULATION_CITATION_RE",
        "search",
        "Undang-undang Nomer.19 Tahun 1947",
        {"type": "Undang-undang", "number": "19", "year": "1947"},
    ),
    ("REVOCATION_INDICATOR_RE", "search", "dicabut dan\ndinyatakan tidak berlaku.", "dicabut dan\ndinyatakan tidak berlaku"),
    (
        "REVOCATION_INDICATOR_RE",
        "findall",
        "Nomor 31 Tahun 1964 dinyatakan tidak berlaku lagi. X dinyatakan tidak berlaku; Y dinyatakan\ntidak "
        "berlaku untuk pemohon. Z dinyatakan tidak berlaku",
        ["dinyatakan tidak berlaku lagi", "dinyatakan tidak berlaku", "dinyatakan tidak berlaku"],
    ),
    (
        "KEPT_IN_FORCE_RE",
        "findall",
        "dinyatakan masih tetap berlaku; tetap\nberlaku, masih berlaku; tidak berlaku; tetap berlakunya",
        ["masih tetap berlaku", "tetap\nberlaku", "masih berlaku"],
    ),
    (
        "REVOCATION_ITEM_SPLIT_RE",
        "findall",
        "berlaku: a. Peraturan X; b. Pasal 5 Peraturan Y\nc) Undang-Undang Z; dan d. Peraturan W",
        ["a", "b", "c", "d"],
    ),
    (
        "REVOCATION_NUMBERED_ITEM_SPLIT_RE",
        "findall",
        "berlaku:\n1. Peraturan X;\n 2) Undang-Undang Y\n3. dan; 4. Peraturan Z; atau 5. Keputusan V",
        ["1", "2", "4", "5"],
    ),
    ("REVOCATION_SCOPE_UNIT_RE", "search", "dalam Pasal 2 ayat (3)", "ayat (3)"),
    ("REVOCATION_SCOPE_UNIT_LEADING_RE", "match", "Bagian Kedua dari", {"scope_anchor": "Bagian", "pasal_num": None}),
    ("REVOCATION_SCOPE_CONNECTOR_RE", "search", "Pasal 2 dan/ atau", "dan/ atau"),
    ("REVOCATION_ARBITRARY_SCOPE_RE", "search", "Pasal 245 sepanjang terkait", "Pasal 245 sepanjang"),
    ("REVOCATION_ARBITRARY_SCOPE_RE", "search", "tentang X, sepanjang mengenai Y", ", sepanjang"),
    (
        "REVOCATION_SUBJECT_SCOPE_RE",
        "search",
        "b. ketentuan mengenai perizinan Bahan Nuklir dalam",
        "ketentuan mengenai perizinan Bahan Nuklir dalam",
    ),
    ("REVOCATION_SUBJECT_SCOPE_RE", "search", "ketentuan mengenai X; dan Peraturan dalam", None),
    ("REVOCATION_TYPE_PHRASE_SCOPE_RE", "search", "Undang-Undang ini Pasal 27 Undang-Undang", "Pasal 27"),
    ("REVOCATION_TYPE_PHRASE_SCOPE_RE", "search", "Undang-Undang ini BAB IV Undang-Undang", "BAB IV"),
    ("REVOCATION_TYPE_PHRASE_SCOPE_RE", "search", "Peraturan Pemerintah Pengganti Undang-Undang", None),
    ("REVOCATION_INDICATOR_RE", "search", "maka dinyatakan tidak berlaku:\n1. Undang-undang", "dinyatakan tidak berlaku"),
    ("REVOCATION_LIST_OPENER_RE", "match", " :\n1. Undang-undang", " :"),
    ("REVOCATION_LIST_END_RE", "search", "Stbl. 1927 No.\n221);\n2. Undang-undang Nomor 5.\nPasal 2", ".\n"),
    ("REVOCATION_LIST_END_RE", "search", "Nomor 5 Tahun 1967;\n", None),
    (
        "REGULATION_CITATION_RE",
        "search",
        "Undang-undang Nomor 7 pnps Tahun 1963 tentang",
        {"type": "Undang-undang", "number": "7", "year": "1963"},
    ),
    ("NOMOR_TAHUN_RE", "search", "Nomor 7 Prp Tahun 1960", ("7", "1960")),
    ("AMENDMENT_SUBJECT_RE", "match", "PERUBAHAN UNDANG-UNDANG NOMOR 15 TAHUN 1969 TENTANG", "PERUBAHAN "),
    ("AMENDMENT_SUBJECT_RE", "match", "PERUBAHAN DAN TAMBAHAN ATAS UNDANG-UNDANG", "PERUBAHAN DAN TAMBAHAN ATAS"),
    ("AMENDMENT_SUBJECT_RE", "match", "PERUBAHAN IKLIM DAN PERATURAN DAERAH", None),
    ("AMENDMENT_SUBJECT_RE", "match", "PERUBAHAN DAN TAMBAHAN ORDONANSI PAJAK", "PERUBAHAN DAN TAMBAHAN"),
    ("AMENDMENT_SUBJECT_RE", "match", "PERUBAHAN KEDUA ORDONNANTIE", "PERUBAHAN KEDUA "),
    ("AMENDMENT_SUBJECT_RE", "match", "PERUBAHAN PERATURANNYA", None),
    ("DITETAPKAN_RE", "search", "Ditetapkan di Jakarta\npada tanggal28 Juni 2002", ("28", "Juni", None, "2002")),
    (
        "AMENDMENT_DECLARATION_RE",
        "search",
        "Menimbang\n  mengubah Peraturan Pemerintah",
        {"opener": None, "verb": "  mengubah "},
    ),
    ("AMENDMENT_DECLARATION_RE", "search", "peraturan yang mengubah Peraturan Pemerintah", None),
    ("AMENDMENT_DECLARATION_RE", "search", "mengubah ketentuan", None),
    ("AMENDMENT_DECLARATION_RE", "search", "Beberapa ketentuan dalam Peraturan", {"opener": "Beberapa ketentuan dalam"}),
    ("AMENDMENT_QUOTED_ITEM_RE", "search", "Pasal I\n\n 1. Ketentuan", "\n 1. "),
    ("AMENDMENT_ROMAN_ARTICLE_BOUND_RE", "search", "akhir\nPasal II \nisi", ("II",)),
    ("DITETAPKAN_RE", "search", "Ditetapkan di Jakarta\npada tanggal 2 Februari 2021", ("2", "Februari", None, "2021")),
    ("DITETAPKAN_RE", "search", "DITETAPKAN DI JAKARTA PADA TANGGAL 2 FEBRUARI 2021", ("2", "FEBRUARI", None, "2021")),
    ("DITETAPKAN_RE", "search", "Ditetapkan di Jakarta\n\npada tanggal 2 Februari 2021", ("2", "Februari", None, "2021")),
    ("DITETAPKAN_RE", "search", "Ditetapkan di Jakarta\n\n\npada tanggal 2 Februari 2021", None),
    ("DITETAPKAN_RE", "search", "Ditetapkan di dalam rapat\npada tanggal 2 Februari 2021", None),
    (
        "DITETAPKAN_RE",
        "search",
        "berlaku. Ditetapkan di Jakarta pada tanggal 2 Februari 2021",
        ("2", "Februari", None, "2021"),
    ),
    ("DITETAPKAN_RE", "search", "Ditetapkan di Jakarta pada\ntanggal  2\nFebruari  2021", ("2", "Februari", None, "2021")),
    ("DITETAPKAN_RE", "search", "Ditetapkan di Jakarta pada tanggal 30-12-2025", ("30", None, "12", "2025")),
    ("DITETAPKAN_RE", "search", "yang ditetapkan di Jakarta pada tanggal 2 Februari 2021", None),
    ("DISAHKAN_RE", "search", "Disahkan di Jakarta pada tanggal 3 Maret 2020", ("3", "Maret", None, "2020")),
    ("DISAHKAN_RE", "search", "JOKO WIDODO Disahkan di Jakarta pada tanggal 3/3/2020", ("3", None, "3", "2020")),
    ("DIUNDANGKAN_RE", "search", "Diundangkan di Jakarta\npada tanggal 5 Januari 2021", ("5", "Januari", None, "2021")),
    (
        "DIUNDANGKAN_RE",
        "search",
        "SUSILO BAMBANG YUDHOYONO Diundangkan di Jakarta pada tanggal 23 April 2012",
        ("23", "April", None, "2012"),
    ),
    (
        "ISSUANCE_RE",
        "search",
        "Dikeluarkan di Jakarta\n pada tanggal 17 Agustus 2020",
        ("17", "Agustus", None, "2020"),
    ),
    (
        "EFFECTIVE_DATE_RE",
        "findall",
        "mulai berlaku pada tanggal diundangkan. Keputusan ini berlaku pada tanggal ditetapkan. "
        "mulai berlaku pada tanggal 1 Januari 2022",
        [
            ("", "", "", "", "diundangkan", ""),
            ("", "", "", "", "", "ditetapkan"),
            ("1", "Januari", "", "2022", "", ""),
        ],
    ),
    (
        "EFFECTIVE_DATE_RE",
        "findall",
        "mulai berlaku pada tanggal\ndiundangkan. ini  berlaku\npada tanggal 1 Januari\n2021",
        [("", "", "", "", "diundangkan", ""), ("1", "Januari", "", "2021", "", "")],
    ),
    (
        "EFFECTIVE_DATE_RE",
        "findall",
        "mulai berlaku sejak ditetapkan. ini mulai berlaku sejak tanggal\ndiundangkan. ini mulai berlaku "
        "pada tanggal 30/12/2025. mulai berlaku setelah 30 (tiga puluh) hari terhitung sejak tanggal diundangkan",
        [
            ("", "", "", "", "", "ditetapkan"),
            ("", "", "", "", "diundangkan", ""),
            ("30", "", "12", "2025", "", ""),
        ],
    ),
    ("CLAUSE_SPLIT_RE", "split", "(1) Satu.\n(2a) Dua.\n (3) tiga", ["", "(1)", "Satu.\n", "(2a)", "Dua.\n (3) tiga"]),
    ("CITATION_ARTICLE_CLAUSE_RE", "search", "Pasal 5 ayat (2a)", ("5", "2a")),
    ("CITATION_ARTICLE_RE", "search", "Pasal 5 ayat (1)", None),
    ("CITATION_ARTICLE_RE", "search", "Pasal 12 ayat (1)", ("1",)),
    ("CITATION_CLAUSE_ONLY_RE", "search", "pada ayat (3)", ("3",)),
    ("CITATION_COORDINATED_CLAUSE_RE", "findall", "ayat (1), ayat (2), dan ayat (3)", ["2", "3"]),
    ("ARTICLE_KEYWORD_RE", "findall", "Pasal 5 dan pasal 6 Pasalnya", ["Pasal", "pasal"]),
    ("CITATION_TAX_TERM_PREFIX_RE", "search", "atas PPh ", "PPh "),
    ("CITATION_TAX_TERM_PREFIX_RE", "search", "PPh Pasal", None),
]

INSERT_SECTION_HEADER_CASES = [
    ("Bagian Kesatu", 0),
    ("Bagian Pertama", 0),
    ("BAB IVA", 1),
    ("Paragraf 2A", 2),
]


def _case_id(case: Case) -> str:
    name, operation, text, _ = case
    return f"{name}-{operation}-{text[:30]!r}"


def _check_case(case: Case) -> None:
    name, operation, text, expected = case
    result = getattr(getattr(constants, name), operation)(text)
    if operation in ("findall", "split") or expected is None:
        assert result == expected
    elif isinstance(expected, str):
        assert result is not None and result.group(0) == expected
    elif isinstance(expected, tuple):
        assert result is not None and result.groups() == expected
    else:
        assert result is not None
        assert {group: result.group(group) for group in expected} == expected


@pytest.mark.parametrize("case", STRUCTURE_PATTERN_CASES, ids=_case_id)
def test_structure_and_page_patterns(case: Case) -> None:
    _check_case(case)


@pytest.mark.parametrize("case", METADATA_PATTERN_CASES, ids=_case_id)
def test_amendment_citation_and_metadata_patterns(case: Case) -> None:
    _check_case(case)


@pytest.mark.parametrize(("text", "accepting_index"), INSERT_SECTION_HEADER_CASES)
def test_each_insert_section_header_pattern_accepts_its_own_form_only(
    text: str, accepting_index: int
) -> None:
    accepted = [bool(p.match(text)) for p in constants.INSERT_SECTION_HEADER_RES]
    assert accepted == [index == accepting_index for index in range(3)]


# --- Both engines on every pattern -------------------------------------------------

Spans = list[tuple[int, int]]


def _all_patterns() -> dict[str, re.Pattern[str]]:
    found = {name: value for name, value in vars(constants).items() if isinstance(value, re.Pattern)}
    for index, compiled in enumerate(constants.INSERT_SECTION_HEADER_RES):
        found[f"INSERT_SECTION_HEADER_RES[{index}]"] = compiled
    return found


ALL_PATTERNS = _all_patterns()
_EXAMPLE_TEXTS: dict[str, list[str]] = {}
for _name, _, _text, _ in STRUCTURE_PATTERN_CASES + METADATA_PATTERN_CASES:
    _EXAMPLE_TEXTS.setdefault(_name, []).append(_text)
for _text, _index in INSERT_SECTION_HEADER_CASES:
    _EXAMPLE_TEXTS.setdefault(f"INSERT_SECTION_HEADER_RES[{_index}]", []).append(_text)


def _spans(match: Any) -> Spans | None:
    if match is None:
        return None
    return [match.span(group) for group in range(match.re.groups + 1)]


def _behaviour(compiled: Any, text: str) -> dict[str, Any]:
    """Every span and group the readers can see, as the two engines report them."""
    return {
        "match": _spans(compiled.match(text)),
        "fullmatch": _spans(compiled.fullmatch(text)),
        "finditer": [_spans(match) for match in compiled.finditer(text)],
        "split": compiled.split(text),
    }


def _disagreements(python: re.Pattern[str], engine: Any, texts: list[str]) -> list[str]:
    found = []
    for text in texts:
        expected, got = _behaviour(python, text), _behaviour(engine, text)
        for operation in expected:
            if expected[operation] != got[operation]:
                found.append(f"{operation} on {text[:80]!r}: re {expected[operation]!r}, engine {got[operation]!r}")
    return found


@pytest.fixture(scope="module")
def regulation_texts_and_lines(
    sample_regulation_texts: dict[str, str], synthetic_regulation_texts: dict[str, str]
) -> list[str]:
    texts = [*sample_regulation_texts.values(), *synthetic_regulation_texts.values()]
    lines = {line for text in texts for line in text.split("\n")}
    return texts + sorted(lines)


def test_every_pattern_has_examples() -> None:
    assert set(ALL_PATTERNS) == set(_EXAMPLE_TEXTS)


@pytest.mark.parametrize("name", sorted(ALL_PATTERNS))
def test_the_engine_agrees_with_re(name: str, regulation_texts_and_lines: list[str]) -> None:
    python = ALL_PATTERNS[name]
    engine = native_pattern.compile(python.pattern, python.flags)
    assert engine.groupindex == dict(python.groupindex)
    disagreements = _disagreements(python, engine, _EXAMPLE_TEXTS[name] + regulation_texts_and_lines)
    assert not disagreements, "\n".join(disagreements[:10])
