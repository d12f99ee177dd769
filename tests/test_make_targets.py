"""What `make demo` and `make test` would run on a machine where nothing is installed yet."""

from __future__ import annotations

import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]


def _planned(target: str, stamps: Path) -> str:
    if shutil.which("make") is None:
        pytest.skip("make is not installed")
    planned = subprocess.run(
        ["make", "-n", target, f"STAMPS={stamps}"], cwd=ROOT, capture_output=True, text=True, check=True
    )
    return planned.stdout


def test_the_demo_installs_only_what_it_needs_and_names_each_stage(tmp_path: Path) -> None:
    demo = _planned("demo", tmp_path)
    stages = [line for line in demo.splitlines() if line.startswith('echo "== ')]
    assert len(stages) == 5 and "examples/demo.py" in stages[-1]
    assert "install-apt.sh --demo" in demo and "'.[pii]'" in demo
    for unused in ("mvn", "unoserver", "clamav", "install-apt.sh;", "-m pytest"):
        assert unused not in demo


def test_the_tests_still_install_everything(tmp_path: Path) -> None:
    test = _planned("test", tmp_path)
    assert "bash services/install-apt.sh\n" in test and "mvn" in test and "unoserver-requirements.txt" in test
    assert "'.[image,pii,pdf,unoserver,clamav,audio,video,html-svg,test]'" in test
