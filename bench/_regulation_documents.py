"""A generated omnibus-style law for the regulation benchmarks, written as a PDF with PyMuPDF.

Front matter, chapters of the law's own articles with clauses, host articles that amend other
laws with update, insert and delete items, the closing block, an elucidation and an annex, with
a running head and foot line on every page as the gazette prints them.
"""

from __future__ import annotations

import tempfile
import time
from collections.abc import Callable, Iterator
from pathlib import Path

import pymupdf
from _figures import report

OMNIBUS_PAGES = 1500
BLOCKS_PER_PAGE = 30
PAGE_HEIGHT = 1100
ARTICLES_PER_CHAPTER = 60
HOST_EVERY = 4  # every fourth article amends another law
ITEMS_PER_HOST = 6
ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII", "XIII", "XIV", "XV", "XVI",
         "XVII", "XVIII", "XIX", "XX", "XXI", "XXII", "XXIII", "XXIV", "XXV", "XXVI", "XXVII", "XXVIII", "XXIX",
         "XXX"]  # fmt: skip
FRONT_MATTER = [
    "UNDANG-UNDANG REPUBLIK INDONESIA",
    "NOMOR 6 TAHUN 2023",
    "TENTANG",
    "CIPTA KERJA",
    "DENGAN RAHMAT TUHAN YANG MAHA ESA",
    "PRESIDEN REPUBLIK INDONESIA,",
    "Menimbang : a. bahwa untuk memenuhi hak warga negara atas pekerjaan perlu cipta kerja;",
    "Mengingat : Pasal 5 ayat (1), Pasal 20, dan Pasal 33 Undang-Undang Dasar Negara Republik Indonesia Tahun 1945;",
    "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG CIPTA KERJA.",
]


def own_article(number: int) -> list[str]:
    return [
        f"Pasal {number}",
        f"(1) Setiap Pelaku Usaha wajib memenuhi Perizinan Berusaha sebagaimana dimaksud dalam Pasal {number - 1}.",
        "(2) Ketentuan lebih lanjut mengenai tata cara Perizinan Berusaha diatur dengan Peraturan Pemerintah.",
        "a. pemenuhan persyaratan dasar; dan b. pemenuhan Perizinan Berusaha berbasis risiko.",
    ]


def host_article(number: int) -> list[str]:
    """A host article amending another law: update, insert and delete items in turn."""
    blocks = [
        f"Pasal {number}",
        f"Beberapa ketentuan dalam Undang-Undang Nomor {number % 90 + 1} Tahun 2009 tentang Perizinan "
        "diubah sebagai berikut:",
    ]
    for item in range(1, ITEMS_PER_HOST + 1):
        target = 100 * number + item
        if item % 3 == 1:
            blocks += [
                f"{item}. Ketentuan Pasal {target} diubah sehingga berbunyi sebagai berikut:",
                f"Pasal {target}",
                "(1) Perizinan Berusaha diterbitkan oleh Pemerintah Pusat.",
                "(2) Pemerintah Daerah melaksanakan pengawasan.",
            ]
        elif item % 3 == 2:
            blocks += [
                f"{item}. Di antara Pasal {target} dan Pasal {target + 1} disisipkan 1 (satu) pasal, yakni "
                f"Pasal {target}A sehingga berbunyi sebagai berikut:",
                f"Pasal {target}A",
                "Pemerintah Pusat menetapkan norma, standar, prosedur, dan kriteria.",
            ]
        else:
            blocks.append(f"{item}. Pasal {target} dihapus.")
    return blocks


def body_blocks(articles: int) -> Iterator[str]:
    for number in range(1, articles + 1):
        if number % ARTICLES_PER_CHAPTER == 1:
            chapter = number // ARTICLES_PER_CHAPTER
            yield f"BAB {ROMAN[chapter % len(ROMAN)]}"
            yield "PERIZINAN BERUSAHA" if chapter % 2 else "KETENTUAN UMUM"
        yield from host_article(number) if number % HOST_EVERY == 0 else own_article(number)


def explanation_blocks(articles: int) -> Iterator[str]:
    yield from ["PENJELASAN", "ATAS", "UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 6 TAHUN 2023", "I. UMUM",
                "Cipta kerja diharapkan menyerap tenaga kerja.", "II. PASAL DEMI PASAL"]  # fmt: skip
    for number in range(1, articles + 1):
        yield f"Pasal {number}"
        if number % HOST_EVERY:
            yield "Cukup jelas."
            continue
        for item in range(1, ITEMS_PER_HOST + 1):
            yield f"Angka {item}"
            yield f"Pasal {100 * number + item}"
            yield "Cukup jelas."


def annex_blocks(rows: int) -> Iterator[str]:
    yield "LAMPIRAN I"
    yield "UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 6 TAHUN 2023 TENTANG CIPTA KERJA"
    for row in range(1, rows + 1):
        yield f"{row}. Kegiatan usaha nomor {row} dengan tingkat risiko menengah tinggi."


def omnibus_blocks(pages: int = OMNIBUS_PAGES) -> list[str]:
    """About 70 % body, 20 % elucidation and 10 % annex, by blocks."""
    total = pages * BLOCKS_PER_PAGE
    blocks_per_article = 8
    articles = int(total * 0.7 / blocks_per_article)
    blocks = list(FRONT_MATTER)
    blocks += body_blocks(articles)
    blocks += ["Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-Undang ini.", "Disahkan di Jakarta",
               "pada tanggal 2 November 2023", "PRESIDEN REPUBLIK INDONESIA,", "ttd."]  # fmt: skip
    blocks += list(explanation_blocks(articles))[: int(total * 0.2)]
    blocks += annex_blocks(max(10, total - len(blocks)))
    return blocks


def write_omnibus(path: Path, pages: int = OMNIBUS_PAGES) -> None:
    document = pymupdf.open()
    blocks = omnibus_blocks(pages)
    for page_number in range(1, pages + 1):
        page = document.new_page(height=PAGE_HEIGHT)
        page.insert_text((72, 30), f"2023, No.41 -{page_number}-", fontsize=8)
        page.insert_text((72, PAGE_HEIGHT - 20), "www.peraturan.go.id", fontsize=8)
        top = 50
        start = (page_number - 1) * BLOCKS_PER_PAGE
        for block in blocks[start : start + BLOCKS_PER_PAGE]:
            page.insert_textbox(pymupdf.Rect(72, top, 540, top + 30), block, fontsize=8)
            top += 33
    document.save(path)
    document.close()


SAMPLES = sorted((Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "regulations").glob("*.pdf"))


def best_of(operation: Callable[[], object], repeats: int = 3) -> tuple[float, object]:
    """The shortest of several runs, and the last result."""
    timings, result = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        result = operation()
        timings.append(time.perf_counter() - start)
    return min(timings), result


def run_against_load(measure: Callable[[str, Path], float], target: float, benchmark: str, what: str) -> int:
    """Measure every sample and the generated omnibus law; print the worst ratio against the target."""
    ratios = [measure(path.stem, path) for path in SAMPLES]
    with tempfile.TemporaryDirectory() as folder:
        omnibus = Path(folder) / "omnibus.pdf"
        write_omnibus(omnibus)
        ratios.append(measure(f"omnibus {OMNIBUS_PAGES} pages", omnibus))
    worst = max(ratios)
    met = report(benchmark, f"worst {what} / load", worst, "<", target)
    print(f"worst {what} / load ratio {worst:.3f} (target under {target}): {'met' if met else 'MISSED'}")
    return 0 if met else 1
