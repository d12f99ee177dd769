from __future__ import annotations

import contextlib
import gc
import threading

import pytest

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.model.element import Element
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc

BASE = {"source": "report.pdf", "source_type": "pdf", "loaded_datetime": "2025-01-01 09:00:00"}


@pytest.fixture
def collector_setting():
    """Put the collector back as the test runner had it, whatever a test did to it."""
    was_enabled = gc.isenabled()
    yield
    (gc.enable if was_enabled else gc.disable)()


@pytest.mark.parametrize("enabled", [True, False], ids=["caller-on", "caller-off"])
@pytest.mark.parametrize("raises", [False, True], ids=["returns", "raises"])
def test_pause_restores_the_callers_setting(collector_setting, enabled: bool, raises: bool) -> None:
    (gc.enable if enabled else gc.disable)()
    seen = []
    with pytest.raises(RuntimeError) if raises else contextlib.nullcontext():
        with paused_cyclic_gc():
            seen.append(gc.isenabled())
            with paused_cyclic_gc():
                seen.append(gc.isenabled())
            seen.append(gc.isenabled())
            if raises:
                raise RuntimeError("boom")
    assert seen == [False, False, False]
    assert gc.isenabled() is enabled


def test_overlapping_pauses_of_two_threads_end_with_the_last_one(collector_setting) -> None:
    gc.enable()
    entered, first_left, second_may_leave = threading.Event(), threading.Event(), threading.Event()
    seen: dict[str, bool] = {}

    def second() -> None:
        with paused_cyclic_gc():
            entered.set()
            second_may_leave.wait(5)

    thread = threading.Thread(target=second)
    with paused_cyclic_gc():
        thread.start()
        assert entered.wait(5)
    seen["after the first left"] = gc.isenabled()
    second_may_leave.set()
    thread.join(5)
    seen["after both left"] = gc.isenabled()
    assert seen == {"after the first left": False, "after both left": True}


def test_the_chunker_runs_with_the_collector_paused(collector_setting) -> None:
    gc.enable()
    seen = []

    def recording_enricher(chunk: Element, elements: list[Element]) -> Element:
        seen.append(gc.isenabled())
        return chunk

    elements = [{"text": f"Paragraph {n}.", "structure": "paragraph", "metadata": dict(BASE)} for n in range(3)]
    chunks = StructuredElementChunker().chunk(elements, enrich_chunk=recording_enricher)
    assert chunks and seen == [False] * len(chunks)
    assert gc.isenabled()

