"""The engine's patterns against Python's re: same spans, groups, splits and substitutions."""

from __future__ import annotations

import re
import threading

import pytest

from kavo_ferrant.utils import native_pattern

PATTERNS = [
    pytest.param(r"\w+(?=,)", 0, id="lookahead"),
    pytest.param(r"\b\w+\b(?!\s*ayat)", 0, id="negative-lookahead"),
    pytest.param(r"(?<=Pasal )\d+", 0, id="lookbehind"),
    pytest.param(r"(?<!\d)\d{2}(?!\d)", 0, id="negative-lookbehind"),
    pytest.param(r"\d++", 0, id="possessive-plus"),
    pytest.param(r"[a-z]*+a", 0, id="possessive-star-never-gives-back"),
    pytest.param(r"(?:ab)?+b", 0, id="possessive-optional"),
    pytest.param(r"(?>\w+)s", 0, id="atomic-group"),
    pytest.param(r"(?i:pasal) ayat", 0, id="scoped-ignorecase"),
    pytest.param(r"pasal (?-i:ayat|Ayat) \(\d\)", re.I, id="scoped-ignorecase-off"),
    pytest.param(r"(?s:a.)|b.", 0, id="scoped-dotall"),
    pytest.param(r"(?m:^\w+)|\w+$", 0, id="scoped-multiline"),
    pytest.param("(?x: a b # note\n c )|a b", 0, id="scoped-verbose"),
    pytest.param(r"(?P<nomor>\d+)/(?P<tahun>\d{4})", 0, id="named-groups"),
    pytest.param(r"(?P<q>['\"])(?P<isi>.*?)(?P=q)", 0, id="named-backreference"),
    pytest.param(r"(\w)\1", 0, id="backreference"),
    pytest.param(r"(?i)(\w)\1", 0, id="backreference-ignorecase"),
    pytest.param(r"(<)?\w+(?(1)>|\b)", 0, id="conditional"),
    pytest.param(r"\s+", 0, id="space"),
    pytest.param(r"\S+", 0, id="not-space"),
    pytest.param(r"[\s,]+", 0, id="space-in-class"),
    pytest.param(r"[^\s.]+", 0, id="negated-space-class"),
    pytest.param(r"[\S]+", 0, id="not-space-in-class"),
    pytest.param(r"\d+", 0, id="digit"),
    pytest.param(r"[^\W\d_]+", 0, id="letters-by-class"),
    pytest.param(r"\w+", 0, id="word"),
    pytest.param(r"[\w-]+", 0, id="word-or-hyphen"),
    pytest.param(r"\b\w", 0, id="word-boundary"),
    pytest.param(r"\B\w", 0, id="not-word-boundary"),
    pytest.param(r"\B", 0, id="not-word-boundary-empty"),
    pytest.param(r"\w+$", 0, id="dollar-before-final-newline"),
    pytest.param(r"(?m)\w+$", 0, id="dollar-multiline"),
    pytest.param(r"$", 0, id="dollar-alone"),
    pytest.param(r"(?m)^", 0, id="caret-multiline"),
    pytest.param(r"(?m)^\w+ \w+$", 0, id="whole-lines"),
    pytest.param(r"\w+\Z", 0, id="end-of-text"),
    pytest.param(r"\n\Z|\A\w", 0, id="text-anchors"),
    pytest.param(r"(?i)éclair|straße", 0, id="ignorecase-accented"),
    pytest.param(r"(?i)[à-ÿ]+", 0, id="ignorecase-latin-range"),
    pytest.param(r"(?i)σ+", 0, id="ignorecase-sigma"),
    pytest.param(r"(?i)i", 0, id="ignorecase-dotless-i"),
    pytest.param(r"(?i)[h-j]+", 0, id="ignorecase-range-with-i"),
    pytest.param(r"(?i)[^i\s]+", 0, id="ignorecase-negated-i"),
    pytest.param(r"(?i)k|s", 0, id="ignorecase-kelvin-long-s"),
    pytest.param(r"\w+", re.A, id="ascii-word"),
    pytest.param(r"\s", re.A, id="ascii-space"),
    pytest.param(r"[\S]+", re.A, id="ascii-not-space-in-class"),
    pytest.param(r"\b\w|\B.", re.A, id="ascii-boundaries"),
    pytest.param(r"(?a:\w+)\s\w+", 0, id="scoped-ascii"),
    pytest.param(r"[a-z]+|k|é", re.A | re.I, id="ascii-ignorecase"),
    pytest.param(r"""
        (?P<nomor> \d+ )   # the number
        \s* [/ ] \s*       # a space in a class is kept
        (?P<tahun>\d{4})|\ \#
    """, re.X, id="verbose"),
    pytest.param(r"a.c|.\n", 0, id="dot"),
    pytest.param(r"a.c", re.S, id="dotall"),
    pytest.param(r"x*", 0, id="empty-matches"),
    pytest.param(r"|a", 0, id="empty-alternative"),
    pytest.param(r"(?=a)|a|\b", 0, id="empty-next-to-nonempty"),
    pytest.param(r"a??b?", 0, id="lazy-optional"),
    pytest.param(r"\x41|\u00e9|\U0001F600|\101|\0", 0, id="escapes"),
    pytest.param(r"a{,2}|b{2,}|c{2}", 0, id="counted-repeats"),
    pytest.param(r"a{x}|x{}|{", 0, id="braces-as-literals"),
    pytest.param(r"[]a]|[^]a-]", 0, id="bracket-first-in-class"),
    pytest.param(
        r"[[:alpha:]]", 0, id="posix-class-is-literal", marks=pytest.mark.filterwarnings("ignore::FutureWarning")
    ),
    pytest.param(r"((a)b)|(c)(d)?", 0, id="nested-and-unmatched-groups"),
    pytest.param(r"(a)|(?P<n>b)|(c)", 0, id="lastgroup"),
    pytest.param(r"(?=a)b?a", 0, id="lookahead-first-then-optional"),
    pytest.param(r"(?=\()\s*\(", 0, id="lookahead-first-then-spaces"),
    pytest.param(r"(?=-) *-", 0, id="lookahead-first-then-star"),
    pytest.param(r"(?=1)0*1", 0, id="lookahead-first-then-other-digit"),
    pytest.param(r"(a)*+x|", 0, id="possessive-group-that-fails"),
    pytest.param(r"(?=(\w+))(\w)|(?=(a(b)))a", 0, id="lastindex-of-a-group-closed-inside-a-lookahead"),
    pytest.param(r"(?!b|(?=b)a){0}", 0, id="lookaround-repeated-no-times"),
    pytest.param(r"(?:a|(b)){0}c|(x){0,0}", 0, id="group-repeated-no-times"),
    pytest.param(r"(.|\b)x*^|(?m:(?:.|)x*^)", 0, id="caret-after-an-item-that-can-be-empty"),
    pytest.param(r"[ab]{0,2}(c)*+b|[ab]*(?:d)?+a|[ab]*(e){0,2}+b|d(d)?+d", 0, id="backtracking-into-a-repeat-before-a-possessive-one"),
    pytest.param(r"(?:\w+?)?+()\b|(?:[^a]+)?+(.)??(b+)", 0, id="possessive-optional-group-and-the-first-character"),
    pytest.param(r"(.|)(b*)a?+.{1,3}|(?:,|)(c*)(?>d?)\.", 0, id="atomic-group-that-can-match-empty-after-repeats"),
]

TEXTS = [
    pytest.param("Pasal 5 ayat (2) huruf a, b, dan c.", id="indonesian"),
    pytest.param("Pasal 12 Ayat (3): nomor 12/2023 berlaku.\n", id="indonesian-final-newline"),
    pytest.param("The Minister's 'decision' (No. 4/1999) takes effect\non \"1 July\".\n", id="english-lines"),
    pytest.param("Café ÉCLAIR naïve İstanbul ıi KELVIN \u212a ſ STRASSE straße ΣΑΣ σας", id="non-ascii-letters"),
    pytest.param("٣٤ ١٢٣ 12 ５６ x²", id="non-ascii-digits"),
    pytest.param("a\x1cb\x1fc\u2028d\u3000e\u180ef\x85g\tz\x0bw", id="unicode-whitespace"),
    pytest.param("line one\nline two\n", id="two-lines"),
    pytest.param("a\r\nb\n\nc\n", id="carriage-returns"),
    pytest.param("aab abc abab xxyy <ok> <bad 1aa", id="repeats"),
    pytest.param("x😀y AB 𝔘𝔫 [a] ]-: A\x00", id="astral"),
    pytest.param("e\u0301 ma\u0303na a\u203fb", id="combining-marks-and-connectors"),
    pytest.param("", id="empty"),
]


def _match_result(m: re.Match[str] | native_pattern.Match | None) -> object:
    if m is None:
        return None
    spans = tuple(m.span(i) for i in range(len(m.groups()) + 1))
    return spans, m.groups(), m.groupdict(), m.lastindex, m.lastgroup


def _results(compiled: re.Pattern[str] | native_pattern.Pattern, text: str) -> dict[str, object]:
    middle = (1, max(len(text) - 1, 0))
    return {
        "search": _match_result(compiled.search(text)),
        "search-window": _match_result(compiled.search(text, *middle)),
        "match": _match_result(compiled.match(text)),
        "match-at-1": _match_result(compiled.match(text, 1)),
        "fullmatch": _match_result(compiled.fullmatch(text)),
        "finditer": [_match_result(m) for m in compiled.finditer(text)],
        "finditer-window": [_match_result(m) for m in compiled.finditer(text, *middle)],
        "split": compiled.split(text),
        "split-1": compiled.split(text, maxsplit=1),
        "sub": compiled.subn(r"<\g<0>>", text),
        "sub-2": compiled.sub("#", text, count=2),
    }


@pytest.mark.parametrize("text", TEXTS)
@pytest.mark.parametrize(("pattern", "flags"), PATTERNS)
def test_engine_agrees_with_re(pattern: str, flags: int, text: str) -> None:
    assert _results(native_pattern.compile(pattern, flags), text) == _results(re.compile(pattern, flags), text)


@pytest.mark.parametrize(("pattern", "flags"), PATTERNS)
def test_pattern_attributes_agree_with_re(pattern: str, flags: int) -> None:
    ours, theirs = native_pattern.compile(pattern, flags), re.compile(pattern, flags)
    assert (ours.pattern, ours.flags, ours.groups, ours.groupindex) == (
        theirs.pattern,
        theirs.flags,
        theirs.groups,
        dict(theirs.groupindex),
    )


def test_spans_are_the_whole_matches_of_finditer() -> None:
    text = "Pasal 1, Pasal 22 dan Pasal 333\n" * 50
    compiled = native_pattern.compile(r"(?i)pasal\s+(\d+)")
    assert compiled.spans(text) == [m.span() for m in re.finditer(r"(?i)pasal\s+(\d+)", text)]


@pytest.mark.parametrize(
    ("pattern", "text", "repl"),
    [
        pytest.param(r"(\d+)", "a1b22", r"[\1]", id="numbered"),
        pytest.param(r"(?P<n>\d+)|(x)", "a1x", r"<\g<n>|\2|\g<0>>", id="named-and-unmatched"),
        pytest.param(r"a", "aa", r"\n\t\\\-\&", id="escapes-and-kept-backslashes"),
        pytest.param(r"(a)", "a", r"\101\0\1", id="octal"),
    ],
)
def test_replacement_templates_agree_with_re(pattern: str, text: str, repl: str) -> None:
    assert native_pattern.compile(pattern).sub(repl, text) == re.sub(pattern, repl, text)


def test_callable_replacement_gets_match_objects() -> None:
    compiled = native_pattern.compile(r"(?P<n>\d+)")
    assert compiled.subn(lambda m: str(int(m["n"]) * 2), "a1 b21 c3", count=2) == ("a2 b42 c3", 2)


@pytest.mark.parametrize(
    ("pattern", "flags"),
    [
        pytest.param(r"a**", 0, id="multiple-repeat"),
        pytest.param(r"(?i", 0, id="unterminated-flags"),
        pytest.param(r"\p{L}", 0, id="pcre2-only-escape"),
        pytest.param(r"(?<name>a)", 0, id="pcre2-only-named-group"),
        pytest.param(r"a(?i)b", 0, id="global-flags-not-at-start"),
        pytest.param(r"(?P<x>a)(?P=y)", 0, id="unknown-group-name"),
        pytest.param(r"a", re.L, id="locale"),
    ],
)
def test_patterns_re_rejects_raise_value_error(pattern: str, flags: int) -> None:
    with pytest.raises((re.error, ValueError)):
        re.compile(pattern, flags)
    with pytest.raises(ValueError, match="pattern"):
        native_pattern.compile(pattern, flags)


@pytest.mark.parametrize(
    ("pattern", "flags", "message"),
    [
        pytest.param(r"\N{EM DASH}", 0, r"\\N\{\.\.\.\} is not supported", id="named-character"),
        pytest.param(r"(a)\1", re.A | re.I, "IGNORECASE with ASCII", id="ascii-ignorecase-backreference"),
        pytest.param(r"(x?|bc){1,3}", 0, "can match the empty string cannot take the repeat {1,3}", id="counted-empty-group"),
        pytest.param(r"(?:(\B)|b)+", 0, r"cannot take the repeat \+:", id="repeated-empty-group-with-capture"),
        pytest.param(r"(?:a|)*?", 0, r"cannot take the repeat \*\?", id="lazy-empty-group"),
        pytest.param(r"(?:a|)++", 0, r"cannot take the repeat \+\+", id="possessive-empty-group"),
    ],
)
def test_untranslatable_patterns_say_what_to_do(pattern: str, flags: int, message: str) -> None:
    re.compile(pattern, flags)
    with pytest.raises(ValueError, match=message):
        native_pattern.compile(pattern, flags)


def test_template_errors() -> None:
    compiled = native_pattern.compile(r"(a)")
    with pytest.raises(ValueError, match="invalid group reference 2"):
        compiled.sub(r"\2", "a")
    with pytest.raises(IndexError, match="unknown group name 'x'"):
        compiled.sub(r"\g<x>", "a")


def test_match_object_api() -> None:
    m = native_pattern.compile(r"(?P<pasal>\d+)(?: ayat (?P<ayat>\d+))?").search("Pasal 12 berlaku")
    assert m is not None
    assert (m.group(), m["pasal"], m.group(1, "ayat"), m.groups("-"), m.groupdict()) == (
        "12",
        "12",
        ("12", None),
        ("12", "-"),
        {"pasal": "12", "ayat": None},
    )
    assert (m.start("pasal"), m.end(), m.span(2), m.lastgroup) == (6, 8, (-1, -1), "pasal")
    with pytest.raises(IndexError, match="no such group"):
        m.group(3)


def test_lone_surrogate_in_text_is_a_value_error() -> None:
    with pytest.raises(ValueError, match="lone surrogate at index 1"):
        native_pattern.compile("a").search("a\ud800")


@pytest.mark.parametrize(
    ("pattern", "text"),
    [
        pytest.param(r"(?=a)b?a", "a", id="lookahead-first-then-optional"),
        pytest.param(r"(?=\()\s*\(", "(", id="lookahead-first-then-spaces"),
        pytest.param(r"(?=-) *-", "a -", id="lookahead-first-then-star"),
        pytest.param(r"(?=1)0*1", "1", id="lookahead-first-then-other-digit"),
        pytest.param(r"(a)*+x|", "ab", id="possessive-group-that-fails"),
        pytest.param(r"(a)?+b", "ab", id="possessive-optional-group-that-holds"),
    ],
)
def test_the_first_character_of_a_lookahead_and_possessive_captures(pattern: str, text: str) -> None:
    assert _results(native_pattern.compile(pattern), text) == _results(re.compile(pattern), text)


@pytest.mark.parametrize("depth", [250, 251, 339, 12000])
def test_nesting_depth_is_bounded_in_a_small_thread_stack(depth: int) -> None:
    outcome: list[object] = []

    def compile_nested() -> None:
        try:
            outcome.append(native_pattern.compile("(" * depth + ")" * depth).groups)
        except ValueError as error:
            outcome.append(str(error))

    previous = threading.stack_size(256 * 1024)
    try:
        worker = threading.Thread(target=compile_nested)
        worker.start()
        worker.join()
    finally:
        threading.stack_size(previous)
    if depth <= 250:
        assert outcome == [depth]
    else:
        assert outcome and "groups are nested more than 250 levels deep" in str(outcome[0])


@pytest.mark.parametrize("count", [0, 1, 3, 1000], ids=["none", "match-only", "one-extra", "thousand"])
def test_a_match_needs_one_span_per_group(count: int) -> None:
    pattern = native_pattern.compile("(a)")
    with pytest.raises(ValueError, match=f"with 1 groups needs 2 spans, got {count}"):
        native_pattern.Match(pattern, "a", 0, 1, [(0, 1)] * count)
    assert native_pattern.Match(pattern, "a", 0, 1, [(0, 1)] * 2).lastindex == 1
