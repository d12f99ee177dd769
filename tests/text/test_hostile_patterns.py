"""Patterns and arguments that would take the host's memory, or that the engine answered differently from re."""

from __future__ import annotations

import random
import re
import subprocess
import sys
import textwrap
import warnings

import pytest

from kavo_ferrant.utils import native_pattern


def run_child(script: str) -> list[str]:
    """Run `script` in a child process and return its output lines, the last one its memory peak in MB."""
    peak = 'print(next(int(l.split()[1]) // 1024 for l in open("/proc/self/status") if l.startswith("VmHWM:")))'
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(script) + "\n" + peak], capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, done.stderr
    return done.stdout.split("\n")[:-1]


@pytest.mark.parametrize("pattern", [r"(?:a|b)*$", r"(a|b)*$"])
def test_deep_repetition_over_ten_million_characters_matches_in_bounded_memory(pattern: str) -> None:
    # Before: the interpreter took 2.6 GB ((?:a|b)*$) and 5.2 GB ((a|b)*$).
    span, peak = run_child(
        f"""
        from kavo_ferrant.utils import native_pattern
        print(native_pattern.compile({pattern!r}).match("a" * 10**7).span())
        """
    )
    assert span == "(0, 10000000)"
    assert int(peak) < 700


@pytest.mark.parametrize(
    ("pattern", "subject"),
    [
        pytest.param(r"(?:(a)|b)*$", '"a" * 10**7', id="deep-repetition"),
        pytest.param(r"(a)" * 32768, '"a" * 32768', id="32768-groups"),
    ],
)
def test_past_the_match_memory_limit_the_error_names_the_pattern(pattern: str, subject: str) -> None:
    # Before: 32768 groups took memory until the host killed the process.
    message, peak = run_child(
        f"""
        from kavo_ferrant.utils import native_pattern
        native_pattern.set_match_memory_limit(64 * 2**20)
        try:
            native_pattern.compile({pattern!r}).search({subject})
        except native_pattern.MatchMemoryError as error:
            assert isinstance(error, native_pattern.MatchLimitError) and isinstance(error, RuntimeError)
            print(error)
        """
    )
    assert message.startswith(f"matching pattern '{pattern[:200]}") and "needs more than 64 MiB" in message
    assert int(peak) < 300


@pytest.mark.parametrize("limit", [0, 2**20 - 1, 1.5, True, "64"])
def test_a_match_memory_limit_that_is_no_size_is_refused(limit: object) -> None:
    with pytest.raises((TypeError, ValueError), match="match memory limit"):
        native_pattern.set_match_memory_limit(limit)  # type: ignore[arg-type]
    assert native_pattern.match_memory_limit() == 512 * 2**20


def test_65535_groups_are_refused_up_front() -> None:
    with pytest.raises(ValueError, match="more than 65534 capturing groups") as raised:
        native_pattern.compile("()" * 65535)
    assert len(str(raised.value)) < 600  # the pattern is quoted by its start only
    assert native_pattern.compile("()" * 100 + "(?:)" * 65535).groups == 100


HUGE = [2**64, 2**70, -(2**70)]


@pytest.mark.parametrize("value", HUGE, ids=["2**64", "2**70", "-2**70"])
def test_positions_and_counts_beyond_64_bits_are_clamped(value: int) -> None:
    ours, theirs = native_pattern.compile(r"a(b)?"), re.compile(r"a(b)?")
    clamped = min(max(value, 0), sys.maxsize)  # re itself refuses values past sys.maxsize

    def spans(m: object) -> object:
        return None if m is None else m.span()  # type: ignore[attr-defined]

    assert spans(ours.search("xab a", value)) == spans(theirs.search("xab a", clamped))
    assert spans(ours.match("ab", 0, value)) == spans(theirs.match("ab", 0, clamped))
    assert [m.span() for m in ours.finditer("ab a", 1, value)] == [m.span() for m in theirs.finditer("ab a", 1, clamped)]
    assert ours.spans("ab a", value, value) == []
    assert ours.sub("-", "ab a", value) == theirs.sub("-", "ab a", count=clamped if value > 0 else -1)
    assert ours.split("ab a", value) == theirs.split("ab a", maxsplit=clamped if value > 0 else -1)


# --- seeded random differential run against re --------------------------------------------------

_ATOMS = ["a", "b", "c", "x", ".", "[ab]", "[^a]", r"\w", r"\s", r"\d", "", r"\b", r"\B", "^", "$"]
_REPEATS = ["*", "+", "?", "{0}", "{1,3}", "{2}", "{0,2}", "{1,}", "*?", "+?", "??", "{1,3}?", "*+", "++", "?+"]
_TEXTS = ["", "a", "ab", "ba", "abc", "bc", "aab", "abab", "x a", "bcbc", "a1 b2", "a\nb\n"]


def random_pattern(rng: random.Random, depth: int = 0) -> str:
    if depth > 3 or rng.random() < 0.3:
        return rng.choice(_ATOMS)
    roll = rng.random()
    if roll < 0.3:
        return random_pattern(rng, depth + 1) + random_pattern(rng, depth + 1)
    if roll < 0.45:
        return random_pattern(rng, depth + 1) + "|" + random_pattern(rng, depth + 1)
    if roll < 0.65:
        return "(" + random_pattern(rng, depth + 1) + ")"
    if roll < 0.72:
        return "(?:" + random_pattern(rng, depth + 1) + ")"
    if roll < 0.8:
        return "(?" + rng.choice("=!") + random_pattern(rng, depth + 1) + ")"
    if roll < 0.83:
        return "(?<" + rng.choice("=!") + rng.choice(["a", "b", "ab", "[ab]"]) + ")"
    body = random_pattern(rng, depth + 1)
    if not body or body[-1] in "*+?}|" or "|" in body:
        body = "(?:" + body + ")"
    repeat = rng.choice(_REPEATS)
    if repeat[-1] == "+" and len(repeat) > 1 and re.search(r"\((?!\?)", body):
        # Python 3.11 reports captures that a possessive repeat gave back: ((a)|(b))++ on "ab"
        # gives group 2 the empty span (1, 1). The engine keeps only what the match kept.
        repeat = repeat[:-1]
    return body + repeat


def _answers(compiled: re.Pattern[str] | native_pattern.Pattern, text: str) -> object:
    def described(m: object) -> object:
        if m is None:
            return None
        return tuple(m.span(i) for i in range(compiled.groups + 1)), m.lastindex  # type: ignore[attr-defined]

    return (
        [described(m) for m in compiled.finditer(text)],
        described(compiled.search(text, 1)),
        described(compiled.fullmatch(text)),
    )


def test_a_seeded_random_run_of_patterns_agrees_with_re() -> None:
    rng = random.Random(20261215)
    compared = refused = 0
    differences = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for _ in range(3000):
            pattern = random_pattern(rng)
            try:
                theirs = re.compile(pattern)
            except re.error:
                continue
            try:
                ours = native_pattern.compile(pattern)
            except ValueError as error:
                assert "cannot take the repeat" in str(error), (pattern, str(error))
                refused += 1
                continue
            compared += 1
            differences += [(pattern, text) for text in _TEXTS if _answers(ours, text) != _answers(theirs, text)]
    assert differences == []
    assert compared > 2000 and refused < compared // 10
