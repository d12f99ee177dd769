"""Metadata of hostile text ends within a CPU limit: clause patterns never rescan a long line per match."""

from __future__ import annotations

import subprocess
import sys
import textwrap

import pytest

_CHILD = textwrap.dedent(
    """
    import resource, sys
    from kavo_ferrant.parser.id_regulation import extract_regulation_metadata

    resource.setrlimit(resource.RLIMIT_CPU, (30, 30))
    unit = sys.argv[1] + " "
    text = (unit * (1_000_000 // len(unit) + 1))[:1_000_000]
    record = extract_regulation_metadata(text, "/data/hostile.pdf")
    print(record.date, record.enacted_on, record.effective_date, record.revokes_regulations)
    """
)


@pytest.mark.parametrize(
    "unit",
    [
        "Ditetapkan di Jakarta pada tanggal",
        "Disahkan di Jakarta pada tanggal",
        "Diundangkan di Jakarta pada tanggal",
        "Dikeluarkan di Jakarta pada tanggal",
        "dinyatakan tidak berlaku: 1. Undang-Undang Nomor 5",
    ],
)
def test_a_million_characters_of_clauses_without_a_date(unit: str) -> None:
    done = subprocess.run([sys.executable, "-c", _CHILD, unit], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split()[:3] == ["None", "None", "None"]
