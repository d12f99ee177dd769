"""The pre-splitters on a million characters of each hostile shape, in a child process under
memory and CPU limits: each ends with pieces of its text, within the limits."""

from __future__ import annotations

import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from .hostile_shapes import SHAPES

CHILD = textwrap.dedent(
    """
    import resource, sys
    sys.path.insert(0, {folder!r})
    resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
    resource.setrlimit(resource.RLIMIT_CPU, (30, 30))
    from hostile_shapes import SHAPES, run_shape
    kind, build = SHAPES[{shape!r}]
    text = build(1_000_000)
    pieces = run_shape(kind, [{{"text": text, "metadata": {{}}}}])
    rejoined = "".join("".join(piece["text"].split()) for piece in pieces)
    print(len(pieces), rejoined == "".join(text.split()))
    """
)


@pytest.mark.parametrize("shape", sorted(SHAPES))
def test_a_million_characters_split_within_the_limits(shape: str) -> None:
    script = CHILD.format(folder=str(Path(__file__).parent), shape=shape)
    finished = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert finished.returncode == 0, finished.stderr[-2000:]
    count, rejoined = finished.stdout.split()
    assert rejoined == "True" and int(count) >= 1
