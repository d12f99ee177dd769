from __future__ import annotations

import threading
from contextlib import ExitStack

from kavo_ferrant.utils.watchdog import Watchdog


def test_watchdogs_fire_in_deadline_order_and_never_after_their_block_ended() -> None:
    fired: list[str] = []
    done = threading.Event()

    def late() -> None:
        fired.append("late")
        done.set()

    with Watchdog(0.1, late) as outer:
        with Watchdog(60, lambda: fired.append("ended")) as ended:
            pass
        with Watchdog(0.05, lambda: fired.append("early")) as inner:
            assert done.wait(30)
    assert fired == ["early", "late"]
    assert (inner.expired, outer.expired, ended.expired) == (True, True, False)


def test_many_running_watchdogs_share_one_timer_thread() -> None:
    with Watchdog(60, lambda: None):
        before = threading.active_count()
        with ExitStack() as stack:
            dogs = [stack.enter_context(Watchdog(60, lambda: None)) for _ in range(500)]
            assert threading.active_count() == before
    assert not any(dog.expired for dog in dogs)


def test_a_failing_expiry_does_not_stop_the_deadlines_behind_it(caplog) -> None:
    fired = threading.Event()

    def broken() -> None:
        raise RuntimeError("expiry failed")

    with Watchdog(0.01, broken) as failing, Watchdog(0.05, fired.set):
        assert fired.wait(30)
    assert failing.expired
    assert "expiry failed" in caplog.text
