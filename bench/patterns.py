"""Finding all matches of fifty patterns in 20,000 lines: the engine against Python's re.

Prints the time of each side and the ratio; exits with 1 when the engine is not at
least TARGET times faster than re, measured in the same run.
"""

from __future__ import annotations

import random
import re
import sys
import time

from _figures import report

from kavo_ferrant.utils import native_pattern

TARGET = 3.0
LINES = 20_000
ROUNDS = 3

INDONESIAN = (
    "Pasal ayat huruf angka Undang-Undang Peraturan Pemerintah Menteri Keuangan berlaku sejak tanggal "
    "diundangkan dengan ketentuan bahwa setiap orang wajib melaksanakan kewajiban perpajakan sesuai "
    "peraturan perundang-undangan yang berlaku dan Presiden Republik Indonesia menetapkan keputusan "
    "tentang perubahan atas pelaksanaan kegiatan usaha di bidang energi sumber daya mineral"
).split()
ENGLISH = (
    "the Minister shall issue a regulation concerning the implementation of this Law which takes "
    "effect on the date of its promulgation and every person is required to comply with the provisions "
    "of Article paragraph letter number Government Regulation Ministry of Finance decision amendment"
).split()
ACCENTED = "café naïve İstanbul ıklim Straße ÉCLAIR σας Σοφία".split()

PATTERNS = [
    (r"\bPasal\s+\d+\b", 0),
    (r"(?i)\bpasal\s+(\d+)\s+ayat\s+\((\d+)\)", 0),
    (r"(?<=Pasal )\d+", 0),
    (r"(?<!\d)\d{4}(?!\d)", 0),
    (r"\d++/\d++", 0),
    (r"(?P<nomor>\d+)\s+Tahun\s+(?P<tahun>\d{4})", 0),
    (r"(?i)undang-undang\s+nomor\s+\d+", 0),
    (r"\w+(?=,)", 0),
    (r"\b\w+(?=\s+dan\b)", 0),
    (r"[A-Z][a-z]+(?:\s+[A-Z][a-z]+)+", 0),
    (r"(?m)^Pasal \d+$", 0),
    (r"(?m)^\s*\(\d+\)", 0),
    (r"(?m)\.$", 0),
    (r"(?m)^[a-z]\.\s", 0),
    (r"\s{2,}", 0),
    (r"[\s,;]+", 0),
    (r"\S+@\S+", 0),
    (r"\b\d+(?:\.\d+)+\b", 0),
    (r"(?i)peraturan\s+(?:pemerintah|menteri|presiden)", 0),
    (r"(?i)\b(?:article|pasal)\b", 0),
    (r"(?i)café|straße|éclair", 0),
    (r"(?i)σας|ιστανβουλ", 0),
    (r"(?i)[à-ÿ]\w*", 0),
    (r"\b[^\W\d_]{12,}\b", 0),
    (r"\w+ly\b", 0),
    (r"\b(\w)\w*\1\b", 0),
    (r"'[^']*'|\"[^\"]*\"", 0),
    (r"\((?:[^()]|\([^()]*\))*\)", 0),
    (r"(?>\w+)ing\b", 0),
    (r"\b\w+ing\b", 0),
    (r"(?i)minister(?:ial)?", 0),
    (r"(?i:the)\s+(?-i:Minister|Law)", 0),
    (r"""(?x) \b (?P<kata> per \w+ an ) \b   # Indonesian per-...-an nouns""", 0),
    (r"""(?x) (?: ayat \s \( \d+ \) ) | (?: huruf \s [a-z] \b )""", 0),
    (r"\w+\Z", 0),
    (r"\w+$", 0),
    (r"\d+", re.A),
    (r"\b\w+\b", re.A),
    (r"[aeiou]{2,}", re.I),
    (r"\b[A-Z]{2,}\b", 0),
    (r"(?:ber|me|di|ter)\w+kan\b", 0),
    (r"\bke\w+an\b", 0),
    (r"[.!?]\s+[A-Z]", 0),
    (r"tanggal\s+\d{1,2}\s+\w+\s+\d{4}", 0),
    (r"(?s)Pasal.{0,40}?ayat", 0),
    (r"\d+(?:,\d+)?\s*(?:%|persen|percent)", 0),
    (r"[^\x00-\x7f]+", 0),
    (r"\B-\B|\b-\b", 0),
    (r"(?i)\bwajib\b|\bshall\b|\bmust\b", 0),
    (r"(?:\b\w+\b\s+){3}berlaku", 0),
]


def make_text(lines: int) -> str:
    rng = random.Random(20_000)
    out = []
    for n in range(lines):
        words = rng.choice((INDONESIAN, ENGLISH))
        sentence = " ".join(rng.choice(words) for _ in range(rng.randint(6, 16)))
        if rng.random() < 0.2:
            sentence += " " + rng.choice(ACCENTED)
        kind = n % 7
        if kind == 0:
            out.append(f"Pasal {n % 400 + 1}")
        elif kind == 1:
            out.append(f"({n % 9 + 1}) {sentence.capitalize()}, dan {rng.choice(words)}.")
        elif kind == 2:
            out.append(f"{'abc'[n % 3]}. {sentence} Nomor {n} Tahun {1945 + n % 80};")
        elif kind == 3:
            out.append(f"Pasal {n % 50} ayat ({n % 5 + 1}) huruf {'abcde'[n % 5]}, tanggal {n % 28 + 1} Juli 20{n % 25:02d}.")
        else:
            out.append(f"{sentence.capitalize()} ({n % 100},{n % 10} persen) 'kutipan' {n}.{n % 7}.{n % 3}")
    return "\n".join(out) + "\n"


def best_time(function, argument) -> tuple[float, object]:
    best = float("inf")
    result = None
    for _ in range(ROUNDS):
        start = time.perf_counter()
        result = function(argument)
        best = min(best, time.perf_counter() - start)
    return best, result


def main() -> int:
    text = make_text(LINES)
    assert len(PATTERNS) == 50
    total_re = total_engine = 0.0
    for pattern, flags in PATTERNS:
        theirs = re.compile(pattern, flags)
        ours = native_pattern.compile(pattern, flags)
        time_re, expected = best_time(lambda t: [m.span() for m in theirs.finditer(t)], text)
        time_engine, found = best_time(ours.spans, text)
        if found != expected:
            print(f"the engine disagrees with re on {pattern!r}", file=sys.stderr)
            return 1
        total_re += time_re
        total_engine += time_engine
    ratio = total_re / total_engine
    print(f"{len(PATTERNS)} patterns over {LINES} lines ({len(text)} characters), all matches:")
    print(f"  re     {total_re * 1000:8.1f} ms")
    print(f"  engine {total_engine * 1000:8.1f} ms")
    print(f"  ratio  {ratio:8.2f}x (target {TARGET:.0f}x)")
    return 0 if report("patterns", "engine speed-up over re", ratio, ">=", TARGET) else 1


if __name__ == "__main__":
    sys.exit(main())
