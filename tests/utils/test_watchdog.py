from __future__ import annotations

import math
import sys
import threading
import time
from contextlib import ExitStack

import pytest

from kavo_ferrant.utils.watchdog import LONGEST_DEADLINE_SECONDS, Watchdog, check_deadline_seconds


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


@pytest.mark.parametrize(
    ("seconds", "accepted"),
    [
        pytest.param(0.5, 0.5, id="short"),
        pytest.param(10**9, 1e9, id="at-the-cap"),
        pytest.param(1e10, LONGEST_DEADLINE_SECONDS, id="past-the-thread-wait-limit"),
        pytest.param(sys.float_info.max, LONGEST_DEADLINE_SECONDS, id="largest-float"),
        pytest.param(2**1100, None, id="whole-number-beyond-any-float"),
        pytest.param(math.inf, None, id="infinite"),
        pytest.param(math.nan, None, id="nan"),
        pytest.param(0, None, id="zero"),
        pytest.param(True, None, id="bool"),
    ],
)
def test_the_deadline_check_caps_what_no_clock_can_wait_for_and_refuses_the_rest(seconds: object, accepted: float | None) -> None:
    if accepted is None:
        with pytest.raises(ValueError, match="^scan_deadline must be a positive, finite number of seconds"):
            check_deadline_seconds("scan_deadline", seconds)
    else:
        assert check_deadline_seconds("scan_deadline", seconds) == accepted


def _timer_threads() -> list[threading.Thread]:
    return [thread for thread in threading.enumerate() if thread.name == "kavo-watchdog"]


@pytest.mark.parametrize("seconds", [1e10, 1e300, math.inf], ids=["1e10", "1e300", "inf"])
def test_a_far_deadline_leaves_the_timer_thread_running_for_the_deadlines_behind_it(seconds: float) -> None:
    fired = threading.Event()
    with Watchdog(seconds, lambda: None) as far:
        time.sleep(0.2)
        assert [thread.is_alive() for thread in _timer_threads()] == [True]
        with Watchdog(0.05, fired.set):
            assert fired.wait(30)
    assert not far.expired
