from __future__ import annotations

import asyncio
import base64
import dataclasses
import json
import pickle
import subprocess
import sys
import traceback
from types import SimpleNamespace

import pytest
from limited_child import cpu_capped

from kavo_ferrant.utils.url_credentials import (
    error_chain,
    hide_in_error,
    hide_in_text,
    hide_password,
    redact_url,
    secrets_hidden_in_errors,
    strip_credentials,
    without_userinfo,
)


@pytest.mark.parametrize(
    ("url", "expected"),
    [
        ("http://alice:pw@host/p", "http://host/p"),
        ("https://alice@host:8443/p?q=1#f", "https://host:8443/p?q=1#f"),
        ("http://al%40ice:p%3Aw@host/", "http://host/"),
        ("http://a:b@c@host/x", "http://host/x"),
        ("http://u:p@[::1]:8080/", "http://[::1]:8080/"),
        ("http://host/path?mail=a@b.id", "http://host/path?mail=a@b.id"),
        ("mailto:someone@example.org", "mailto:someone@example.org"),
        ("http://[::1", "http://[::1"),
        ("", ""),
    ],
    ids=["user-and-password", "user-only", "escaped", "at-in-password", "ipv6", "at-in-query", "no-authority",
         "malformed", "empty"],
)
def test_without_userinfo(url: str, expected: str) -> None:
    assert without_userinfo(url) == expected


def test_strip_credentials_cleans_every_text_at_any_depth() -> None:
    url = "http://alice:pw-123@host/p"
    answer = {"sourceURL": url, "links": [url + "#a", ("x", 1)], url: {"note": "password was pw-123"}, "n": None}
    assert strip_credentials(answer, url) == {
        "sourceURL": "http://host/p",
        "links": ["http://host/p#a", ("x", 1)],
        "http://host/p": {"note": "password was ***"},
        "n": None,
    }
    assert strip_credentials(answer, "http://host/p") is answer


PASSWORD_URL = "http://alice:pw-123@host/p"


@pytest.mark.parametrize(
    ("text", "url", "expected"),
    [
        (
            "connection to alice:pw-123@host:80 refused (password pw-123)",
            PASSWORD_URL,
            "connection to alice:***@host:80 refused (password ***)",
        ),
        ("GET http://alice:pw-123@host/p failed", PASSWORD_URL, "GET http://alice:***@host/p failed"),
        ("PW-123 is not pw-123", PASSWORD_URL, "PW-123 is not ***"),
        (
            "for url: http://alice:p%C3%A4ss@host/ and p%c3%a4ss, \"p\\u00e4ss\", b'p\\xc3\\xa4ss', päss",
            "http://alice:päss@host/",
            "for url: http://alice:***@host/ and ***, \"***\", b'***', ***",
        ),
        ("decoded: p/ss, as written: p%2Fss", "http://alice:p%2Fss@host/", "decoded: ***, as written: ***"),
        (
            "Redirecting to http://bob:other-pw@mirror.example/f and invalid hostname: bob:other-pw@mirror.example",
            PASSWORD_URL,
            "Redirecting to http://bob:***@mirror.example/f and invalid hostname: bob:***@mirror.example",
        ),
        (
            "404 for url: https://bucket.example/f?page=2&X-Amz-Signature=abcd1234&ACCESS_TOKEN=t0ken&sig=s1",
            "https://bucket.example/f?page=2&X-Amz-Signature=abcd1234&ACCESS_TOKEN=t0ken&sig=s1",
            "404 for url: https://bucket.example/f?page=2&X-Amz-Signature=***&ACCESS_TOKEN=***&sig=***",
        ),
        ("the token abcd1234 expired", "https://h/f?token=abcd1234", "the token *** expired"),
        ("callback https://app.example/cb#access_token=zz99zz&state=1", "", "callback https://app.example/cb#access_token=***&state=1"),
        ("user only: http://alice@host/p?page=2&key=", "", "user only: http://alice@host/p?page=2&key="),
    ],
    ids=[
        "password-bare-and-alone", "whole-url", "other-case-is-another-password", "non-ascii-spellings",
        "percent-encoded-password", "redirect-target", "query-credentials", "query-credential-alone",
        "fragment-token", "nothing-secret",
    ],
)
def test_hide_password_hides_every_spelling_and_every_url_secret(text: str, url: str, expected: str) -> None:
    assert hide_password(text, url) == expected


def test_redact_url_keeps_the_user_and_what_is_no_credential() -> None:
    url = "https://alice:pw@host/a?page=2&token=abc#top"
    assert redact_url(url) == "https://alice:***@host/a?page=2&token=***#top"
    assert redact_url("http://a:b@c@host/x") == "http://a:***@host/x"
    assert redact_url("http://alice:pw 123@host/x") == "http://alice:***@host/x"
    assert redact_url("HTTP://ALICE:p@host/path?Token=t") == "HTTP://ALICE:***@host/path?Token=***"


def test_hide_in_error_rewrites_the_whole_chain() -> None:
    url = "http://alice:pw-123@host/p?sig=s1g-value"
    try:
        try:
            raise ConnectionError(f"refused {url}")
        except ConnectionError as inner:
            error = RuntimeError("download failed")
            error.url = url  # type: ignore[attr-defined]
            error.add_note("password pw-123")
            raise error from inner
    except RuntimeError as raised:
        hide_in_error(raised, lambda text: hide_password(text, url))
        shown = "".join(traceback.format_exception(raised)) + raised.url  # type: ignore[attr-defined]
    assert "pw-123" not in shown and "s1g-value" not in shown
    assert "refused http://alice:***@host/p?sig=***" in shown and "password ***" in shown


OS_ERROR_URL = "https://alice:s3cretpw@example.org/file.pdf?token=abcdef123"


@pytest.mark.parametrize(
    "error",
    [
        pytest.param(OSError(2, "No such file or directory", OS_ERROR_URL), id="filename"),
        pytest.param(FileNotFoundError(2, "No such file or directory", OS_ERROR_URL.encode()), id="filename-as-bytes"),
        pytest.param(OSError(18, "Invalid cross-device link", "/tmp/a", None, OS_ERROR_URL), id="filename2"),
        pytest.param(PermissionError(13, f"denied for {OS_ERROR_URL}"), id="strerror"),
    ],
)
def test_hide_in_error_hides_the_fields_an_os_error_prints(error: OSError) -> None:
    try:
        try:
            raise error
        except OSError as inner:
            raise RuntimeError("download failed") from inner
    except RuntimeError as raised:
        hide_in_error(raised, lambda text: hide_password(text, OS_ERROR_URL))
        shown = "".join(traceback.format_exception(raised)) + str(error) + repr(error)
    assert "s3cretpw" not in shown and "abcdef123" not in shown
    assert "***" in str(error)
    assert error.errno in (2, 13, 18)


@pytest.mark.parametrize(
    "password",
    ['pa"SECRET', "pa\\SECRET", "pa'SECRET", 'p"a\\s\'SECRET', 'pä"SECRET'],
    ids=["quote", "backslash", "apostrophe", "all-three", "quote-beside-non-ascii"],
)
@pytest.mark.parametrize(
    "spell",
    [
        pytest.param(json.dumps, id="json"),
        pytest.param(repr, id="repr"),
        pytest.param(lambda url: repr({"url": url}), id="repr-in-a-dict"),
        pytest.param(lambda url: json.dumps({"url": url}, ensure_ascii=False), id="json-not-ascii"),
        pytest.param(lambda url: url, id="as-written"),
    ],
)
def test_a_password_with_quotes_or_backslashes_is_hidden_in_its_escaped_spellings(password: str, spell) -> None:
    url = f"https://alice:{password}@example.org/"
    hidden = hide_password(f"failed: {spell(url)}", url)
    assert "SECRET" not in hidden and "***" in hidden


@pytest.mark.parametrize(
    "unit",
    [
        "color:red;", "a;", "a.", '{a:1,b:"x",c:[1,2]},', "x:y@", "http://h.example/?a=b&", "s:" + "p" * 300,
        "s:" + "p" * 5_000 + "@h ", "a:@", "u:p@@", "authorization:", "Authorization: Basic ", "authorization" + " " * 20,
    ],
    ids=[
        "style-pairs", "semicolons", "dots", "minified-object", "userinfo-like", "urls", "long-password-like",
        "long-passwords", "empty-passwords", "at-runs", "authorization-names", "authorization-schemes",
        "authorization-before-blanks",
    ],
)
def test_hide_in_text_grows_linearly_on_runs_without_white_space(unit: str) -> None:
    # A child process with a CPU cap: a search that runs on from every start would take minutes here.
    script = f"""
from kavo_ferrant.utils.url_credentials import hide_in_text
text = {unit!r} * (2_000_000 // len({unit!r}))
hidden = hide_in_text(text)
assert hidden == text or "***" in hidden
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, preexec_fn=cpu_capped(20))
    assert done.returncode == 0, done.stderr


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param("login alice:" + "p" * 256 + "@host.example", "login alice:***@host.example", id="password-of-256"),
        pytest.param("min{color:red;background:url(x)}", "min{color:red;background:url(x)}", id="style-untouched"),
        pytest.param("ftp+ssh.example-v2://bob:pw@h/", "ftp+ssh.example-v2://bob:***@h/", id="long-scheme"),
        pytest.param("x:y@x:y@x:y@h.example", "x:***@h.example", id="at-in-password-up-to-the-host"),
        pytest.param("a;b:c;d:pw@h x:@h u:p@@ v:q@@h", "a;b:***@h x:@h u:p@@ v:***@h", id="user-with-subdelimiters"),
    ],
)
def test_bounded_searches_still_hide_what_they_hid(text: str, expected: str) -> None:
    assert hide_in_text(text) == expected


def test_hide_in_error_rewrites_the_members_of_error_groups() -> None:
    url = "https://alice:pw-123@host/p?token=t0ken-value"
    try:
        try:
            raise ConnectionError(f"refused {url}")
        except ConnectionError as inner:
            nested = ExceptionGroup("retries", [TimeoutError("timed out, password pw-123"), inner])
            raise ExceptionGroup("download failed", [ValueError(f"bad answer from {url}"), nested])
    except ExceptionGroup as raised:
        hide_in_error(raised, lambda text: hide_password(text, url))
        shown = "".join(traceback.format_exception(raised))
    assert "pw-123" not in shown and "t0ken-value" not in shown
    assert "bad answer from https://alice:***@host/p?token=***" in shown
    assert "timed out, password ***" in shown and "refused https://alice:***@host" in shown


def test_the_chain_walk_takes_each_error_once_and_grows_linearly() -> None:
    looped = ValueError("a")
    looped.__context__ = KeyError("b")
    looped.__context__.__cause__ = looped
    assert [type(error) for error in error_chain(looped)] == [ValueError, KeyError]
    script = """
from kavo_ferrant.utils.url_credentials import error_chain
error = None
for number in range(300_000):
    newer = ValueError(f"step {number}")
    newer.__context__ = error
    error = newer
assert len(error_chain(error)) == 300_000
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, preexec_fn=cpu_capped(20))
    assert done.returncode == 0, done.stderr


SPELLED_URL = "https://alice:p%2Fa%2Bss%20w%C3%B6rd@host/x"


@pytest.mark.parametrize(
    "spelling",
    [
        pytest.param("p\\/a+ss w\u00f6rd", id="json-escaped-slash"),
        pytest.param("p\\u002Fa\\u002bss\\u0020w\\u00f6rd", id="u-escapes-of-ascii"),
        pytest.param("p/a ss w\u00f6rd", id="form-decoded-plus"),
        pytest.param("p/a+ss+w\u00f6rd", id="form-encoded-space"),
        pytest.param("p&#47;a&#43;ss&#32;w&#246;rd", id="html-decimal"),
        pytest.param("p&#x2F;a&#X2b;ss&#x0020;w&#xF6;rd", id="html-hexadecimal"),
        pytest.param("p&sol;a&plus;ss&#32;w&ouml;rd", id="html-named"),
        pytest.param("p&#47a&#43ss&#32w&#246rd", id="html-without-semicolons"),
    ],
)
def test_a_password_is_hidden_in_escaped_encoded_and_html_spellings(spelling: str) -> None:
    assert hide_password(f"failed for {spelling}.", SPELLED_URL) == "failed for ***."


def test_a_form_encoded_url_in_json_is_hidden_as_a_whole() -> None:
    text = json.dumps({"url": SPELLED_URL}).replace("/", "\\/")
    assert hide_password(text, SPELLED_URL) == '{"url": "https:\\/\\/alice:***@host\\/x"}'


@pytest.mark.parametrize("length", [257, 5_000], ids=["just-past-256", "long"])
def test_a_password_of_any_length_without_a_scheme_is_hidden(length: int) -> None:
    text = f"login alice:{'p' * length}@host.example failed; retry bob:{'q' * length}@[::1]"
    assert hide_in_text(text) == "login alice:***@host.example failed; retry bob:***@[::1]"


FIELD_URL = "https://alice:pw-123@host/p?token=t0ken-value"


def _decode_error() -> UnicodeDecodeError:
    error = UnicodeDecodeError("utf-8", b"\xff", 0, 1, f"stray byte in the answer of {FIELD_URL}")
    return error


def _nested_group() -> ExceptionGroup:
    inner = ExceptionGroup(f"retrying {FIELD_URL}", [TimeoutError("timed out")])
    outer = ExceptionGroup("download failed", [inner])
    outer.__context__ = BaseExceptionGroup(f"cleanup of {FIELD_URL}", [KeyboardInterrupt()])
    return outer


PRINTED_FIELDS = {
    "group-message": lambda: ExceptionGroup(f"fetching {FIELD_URL} failed", [ValueError("refused")]),
    "nested-group-messages": _nested_group,
    "command-tuple": lambda: subprocess.CalledProcessError(22, ("curl", "-sS", FIELD_URL)),
    "command-list-and-output": lambda: subprocess.CalledProcessError(22, ["curl", FIELD_URL], stderr=f"curl: (22) {FIELD_URL}".encode()),
    "decode-error-reason": _decode_error,
    "syntax-error-message-file-and-line": lambda: SyntaxError(f"bad token near {FIELD_URL}", (FIELD_URL, 1, 5, f"get {FIELD_URL}\n", 1, 9)),
    "import-error-message": lambda: ImportError(f"cannot load a handler for {FIELD_URL}", name="handler", path=FIELD_URL),
}


@pytest.mark.parametrize("make", PRINTED_FIELDS.values(), ids=PRINTED_FIELDS.keys())
def test_hide_in_error_hides_every_field_a_traceback_prints(make) -> None:
    try:
        try:
            raise make()
        except BaseException as inner:
            raise RuntimeError("download failed") from inner
    except RuntimeError as raised:
        hide_in_error(raised, lambda text: hide_password(text, FIELD_URL))
        shown = "".join(traceback.format_exception(raised))
        kept = raised.__cause__
    assert "pw-123" not in shown and "t0ken-value" not in shown
    assert "alice:***@host/p?token=***" in shown
    assert "pw-123" not in repr(kept.args) + repr(vars(kept))


def test_a_hidden_group_keeps_its_kind_members_and_hidden_message_in_its_copies() -> None:
    members = [ValueError("refused"), KeyError("k")]
    group = ExceptionGroup(f"fetching {FIELD_URL} failed", members)

    group = hide_in_error(group, lambda text: hide_password(text, FIELD_URL))

    hidden = "fetching https://alice:***@host/p?token=*** failed"
    assert type(group) is ExceptionGroup and list(group.exceptions) == members
    assert (group.message, group.args[0], str(group)) == (hidden, hidden, hidden + " (2 sub-exceptions)")
    matched, rest = group.split(ValueError)
    assert matched.message == rest.message == group.derive(members).message == hidden
    assert pickle.loads(pickle.dumps(group)).message == hidden


def test_hidden_fields_keep_what_else_the_error_holds() -> None:
    command = subprocess.CalledProcessError(22, ("curl", FIELD_URL))
    decode = _decode_error()
    for error in (command, decode):
        hide_in_error(error, lambda text: hide_password(text, FIELD_URL))
    assert command.returncode == 22 and command.cmd == ("curl", "https://alice:***@host/p?token=***")
    assert (decode.encoding, decode.object, decode.start, decode.end) == ("utf-8", b"\xff", 0, 1)


HIDDEN_URL = "https://alice:***@host/p?token=***"


def _hidden(error: BaseException) -> BaseException:
    return hide_in_error(error, lambda text: hide_password(text, FIELD_URL))


def _shown(error: BaseException) -> str:
    return "".join(traceback.format_exception(error))


def test_a_group_whose_messages_hold_no_secret_is_kept_with_its_members_hidden_in_place() -> None:
    refused = ConnectionError(f"refused {FIELD_URL}")
    retries = ExceptionGroup("retries", [refused])
    group = ExceptionGroup("download failed", [retries, ValueError("bad answer")])

    assert _hidden(group) is group
    assert group.exceptions[0] is retries and retries.exceptions == (refused,)
    assert str(refused) == f"refused {HIDDEN_URL}"


def test_a_nested_group_whose_message_holds_a_secret_is_made_anew_and_so_are_the_groups_holding_it() -> None:
    timed_out, cleanup = TimeoutError("timed out"), ExceptionGroup("cleanup", [KeyError("k")])
    try:
        raise ExceptionGroup("download failed", [ExceptionGroup(f"retrying {FIELD_URL}", [timed_out]), cleanup])
    except ExceptionGroup as raised:
        group = raised
    group.add_note(f"while fetching {FIELD_URL}")
    group.attempts = 3  # type: ignore[attr-defined]

    hidden = _hidden(group)

    assert hidden is not group and type(hidden) is ExceptionGroup and hidden.message == "download failed"
    retrying, kept = hidden.exceptions
    assert (type(retrying), retrying.message) == (ExceptionGroup, f"retrying {HIDDEN_URL}")
    assert retrying.exceptions == (timed_out,)
    assert kept is cleanup
    assert hidden.__traceback__ is group.__traceback__
    assert (hidden.__notes__, hidden.attempts) == ([f"while fetching {HIDDEN_URL}"], 3)  # type: ignore[attr-defined]
    assert "pw-123" not in _shown(hidden) and f"retrying {HIDDEN_URL}" in _shown(hidden)


@pytest.mark.parametrize("link", ["__cause__", "__context__"], ids=["cause", "context"])
def test_an_error_chaining_a_group_made_anew_chains_the_new_group(link: str) -> None:
    group = ExceptionGroup(f"fetching {FIELD_URL} failed", [ValueError("refused")])
    try:
        try:
            raise group
        except ExceptionGroup as inner:
            raise RuntimeError("download failed") from (inner if link == "__cause__" else None)
    except RuntimeError as raised:
        error = raised
    error.__suppress_context__ = False  # setting a cause sets it: the new link must not

    assert _hidden(error) is error
    chained = getattr(error, link)
    assert chained is not group and chained.message == f"fetching {HIDDEN_URL} failed"
    assert error.__context__ is chained and error.__suppress_context__ is False
    assert "pw-123" not in _shown(error) and f"fetching {HIDDEN_URL} failed" in _shown(error)


def test_a_group_made_anew_chains_what_the_old_one_chained_and_a_loop_through_it_stays_a_loop() -> None:
    group = ExceptionGroup(f"fetching {FIELD_URL} failed", [ValueError("refused")])
    cause, context = ConnectionError(f"reset by {FIELD_URL}"), KeyError("k")
    group.__cause__, group.__context__ = cause, context
    context.__context__ = group

    hidden = _hidden(group)

    assert hidden.__cause__ is cause and hidden.__context__ is context and hidden.__suppress_context__
    assert context.__context__ is hidden
    assert str(cause) == f"reset by {HIDDEN_URL}" and "pw-123" not in _shown(hidden)


class FetchErrors(ExceptionGroup):
    """Made from a message and members, as its base is, with a field of its own."""

    def __init__(self, message: str, errors: list[Exception]) -> None:
        super().__init__(message, errors)
        self.retried = False

    def derive(self, errors: list[Exception]) -> FetchErrors:
        return FetchErrors(self.message, errors)


class SourceErrors(ExceptionGroup):
    """Made from a message, members and the source they came from."""

    def __new__(cls, message: str, errors: list[Exception], source: str) -> SourceErrors:
        group = super().__new__(cls, message, errors)
        group.source = source
        return group

    def derive(self, errors: list[Exception]) -> SourceErrors:
        return SourceErrors(self.message, errors, self.source)


class AllFailed(ExceptionGroup):
    """Makes its message from the source it is given."""

    def __new__(cls, source: str, errors: list[Exception]) -> AllFailed:
        return super().__new__(cls, f"fetching {source} failed", errors)


class AllInterrupted(BaseExceptionGroup):
    def __new__(cls, source: str, errors: list[BaseException]) -> AllInterrupted:
        return super().__new__(cls, f"fetching {source} failed", errors)


class RetriesExhausted(ExceptionGroup):
    """Keeps arguments that its constructor does not take, so neither pickling nor a call remakes it."""

    def __new__(cls, source: str, errors: list[Exception], attempts: int) -> RetriesExhausted:
        return super().__new__(cls, f"fetching {source} failed", errors)

    def __init__(self, source: str, errors: list[Exception], attempts: int) -> None:
        super().__init__(self.message, errors)
        self.attempts = attempts


GROUP_SUBCLASSES = {
    "made-like-its-base": (lambda members: FetchErrors(f"fetching {FIELD_URL} failed", members), True),
    "made-with-one-more-argument": (
        lambda members: SourceErrors(f"fetching {FIELD_URL} failed", members, FIELD_URL), True,
    ),
    "made-from-other-arguments": (lambda members: AllFailed(FIELD_URL, members), True),
    "base-group-made-from-other-arguments": (lambda members: AllInterrupted(FIELD_URL, members), True),
    "not-remade-by-its-arguments": (lambda members: RetriesExhausted(FIELD_URL, members, 3), False),
}


@pytest.mark.parametrize(("make", "remade_by_its_arguments"), GROUP_SUBCLASSES.values(), ids=GROUP_SUBCLASSES.keys())
def test_a_group_subclass_is_made_anew_of_its_own_class(make, remade_by_its_arguments: bool) -> None:
    group = make([ValueError("refused"), KeyError("k")])
    members = list(group.exceptions)

    try:
        with secrets_hidden_in_errors(FIELD_URL):
            raise group
    except type(group) as raised:
        hidden = raised

    message = f"fetching {HIDDEN_URL} failed"
    assert type(hidden) is type(group) and (hidden.message, list(hidden.exceptions)) == (message, members)
    assert vars(hidden) == vars(group) and "pw-123" not in repr(vars(hidden)) + repr(hidden.args) + _shown(hidden)
    if remade_by_its_arguments:
        assert hidden.derive(members).message == message
        assert pickle.loads(pickle.dumps(hidden)).message == message


class RequestFailed(Exception):
    """Prints the URL of the request it keeps, not its arguments."""

    def __init__(self, request: SimpleNamespace, code: int) -> None:
        super().__init__(request, code)
        self.request = request

    def __str__(self) -> str:
        return f"request to {self.request.url} failed"

    def __repr__(self) -> str:
        return f"RequestFailed(url={self.request.url!r}, code={self.args[1]})"


def test_an_error_printing_an_attributes_url_prints_it_hidden_and_keeps_its_class_and_attributes() -> None:
    request = SimpleNamespace(url=FIELD_URL)
    failed = RequestFailed(request, 503)
    try:
        with secrets_hidden_in_errors(FIELD_URL):
            try:
                raise failed
            except RequestFailed as inner:
                raise ExceptionGroup("download failed", [ValueError("bad answer"), inner]) from inner
    except ExceptionGroup as raised:
        group = raised

    assert group.exceptions[1] is failed and isinstance(failed, RequestFailed)
    assert str(failed) == f"request to {HIDDEN_URL} failed"
    assert repr(failed) == f"RequestFailed(url={HIDDEN_URL!r}, code=503)" and failed.args == (request, 503)
    assert failed.request is request and request.url == FIELD_URL  # the caller's objects are left as they are
    shown = _shown(group) + repr(group)
    assert "pw-123" not in shown and "t0ken-value" not in shown
    assert f"test_url_credentials.RequestFailed: request to {HIDDEN_URL} failed" in shown
    copied = pickle.loads(pickle.dumps(failed))
    assert (type(copied).__mro__[1], str(copied), repr(copied)) == (RequestFailed, str(failed), repr(failed))


@pytest.mark.parametrize("interrupt", [KeyboardInterrupt, asyncio.CancelledError], ids=["keyboard", "cancelled"])
def test_a_group_of_interrupts_leaving_a_block_is_hidden_and_an_interrupt_goes_on_as_it_is(interrupt) -> None:
    stop = interrupt(f"stopped fetching {FIELD_URL}")
    with pytest.raises(BaseExceptionGroup) as raised, secrets_hidden_in_errors(FIELD_URL):
        raise BaseExceptionGroup(f"fetching {FIELD_URL} cancelled", [stop, ConnectionError(FIELD_URL)])
    group = raised.value
    assert type(group) is BaseExceptionGroup and group.exceptions[0] is stop
    assert group.message == f"fetching {HIDDEN_URL} cancelled" and "pw-123" not in _shown(group)

    with pytest.raises(interrupt) as alone, secrets_hidden_in_errors(FIELD_URL):
        raise stop
    assert alone.value is stop and str(stop) == f"stopped fetching {HIDDEN_URL}"


def test_a_group_leaving_a_block_that_hides_secrets_is_raised_anew_without_them_from_its_cause() -> None:
    try:
        with secrets_hidden_in_errors(FIELD_URL):
            try:
                raise ConnectionError(f"refused {FIELD_URL}")
            except ConnectionError as refused:
                raise ExceptionGroup(f"fetching {FIELD_URL} failed", [ValueError("bad answer")]) from refused
    except ExceptionGroup as raised:
        shown = _shown(raised)
    assert "pw-123" not in shown and "t0ken-value" not in shown and "During handling" not in shown
    assert f"refused {HIDDEN_URL}" in shown and "direct cause" in shown
    assert f"ExceptionGroup: fetching {HIDDEN_URL} failed (1 sub-exception)" in shown
    assert "raise ExceptionGroup(" in shown  # the frames of the group's own raise


def test_an_error_leaving_a_block_that_hides_secrets_is_raised_as_it_is_unless_a_group_is_made_anew() -> None:
    refused = ConnectionError(f"refused {FIELD_URL}")
    with pytest.raises(ConnectionError) as raised, secrets_hidden_in_errors(FIELD_URL):
        raise refused
    assert raised.value is refused and str(refused) == f"refused {HIDDEN_URL}"

    with pytest.raises(ExceptionGroup) as raised_group, secrets_hidden_in_errors(FIELD_URL):
        raise ExceptionGroup(f"fetching {FIELD_URL} failed", [ValueError("bad answer")])
    shown = _shown(raised_group.value)
    assert "pw-123" not in shown and "During handling" not in shown and raised_group.value.__cause__ is None
    assert f"fetching {HIDDEN_URL} failed" in shown


BASIC = base64.b64encode(b"alice:pw-123").decode()


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        pytest.param(f"sent Authorization: Basic {BASIC}", "sent Authorization: Basic ***", id="header-line"),
        pytest.param(str({"Authorization": f"Basic {BASIC}"}), "{'Authorization': 'Basic ***'}", id="header-in-a-dict"),
        pytest.param(json.dumps({"proxy-authorization": "Bearer e30.e30.sig"}), '{"proxy-authorization": "Bearer ***"}', id="proxy-header-in-json"),
        pytest.param('curl -H "authorization: token ghp_a1b2"', 'curl -H "authorization: token ***"', id="command-line"),
        pytest.param("Authorization=dGVzdA==", "Authorization=***", id="without-a-scheme"),
        pytest.param("the Authorization header is missing", "the Authorization header is missing", id="prose-untouched"),
    ],
)
def test_the_credentials_of_an_authorization_header_are_hidden(text: str, expected: str) -> None:
    assert hide_in_text(text) == expected
    assert hide_in_text(expected) == expected


@pytest.mark.parametrize(
    ("url", "pair"),
    [("https://alice:pw-123@host/p", "alice:pw-123"), ("https://al%40ice:p%C3%A4ss@host/p", "al@ice:päss")],
    ids=["plain", "percent-encoded"],
)
def test_a_urls_basic_credentials_are_hidden_in_base64_wherever_they_stand(url: str, pair: str) -> None:
    forms = {base64.b64encode(pair.encode(encoding)).decode() for encoding in ("latin-1", "utf-8")}
    for form in forms:
        assert hide_password(f"replayed with {form} twice", url) == "replayed with *** twice"


SIGNED_URL = "https://alice:pw-123@host/file.pdf?token=t0ken-value&X-Amz-Signature=s1gnature-value"
SIGNED_SECRETS = ("pw-123", "t0ken-value", "s1gnature-value")
HIDDEN_SIGNED_URL = "https://alice:***@host/file.pdf?token=***&X-Amz-Signature=***"


@dataclasses.dataclass(frozen=True)
class FrozenFetchFailed(Exception):
    url: str
    status: int


class Sealed(ConnectionError):
    """Prints the URL of the request it keeps, and refuses subclasses."""

    def __init__(self, request: SimpleNamespace) -> None:
        super().__init__(request)
        self.request = request

    def __str__(self) -> str:
        return f"request to {self.request.url} failed"

    def __init_subclass__(cls, **kwargs: object) -> None:
        raise TypeError(f"{cls.__name__}: Sealed takes no subclasses")


class Coded(type):
    """A metaclass every class of which names its code."""

    def __new__(mcls, name: str, bases: tuple[type, ...], namespace: dict, *, code: str) -> Coded:
        made = super().__new__(mcls, name, bases, namespace)
        made.code = code
        return made


class Refused(OSError, metaclass=Coded, code="E-REFUSED"):
    def __init__(self, request: SimpleNamespace) -> None:
        super().__init__(request)
        self.request = request

    def __str__(self) -> str:
        return f"{self.code}: {self.request.url} refused"


def _alone(error: BaseException) -> BaseException:
    return error


def _in_a_group(error: BaseException) -> BaseException:
    return ExceptionGroup(f"fetching {SIGNED_URL} failed", [ValueError("bad answer"), error])


UNHIDEABLE = {
    "frozen-dataclass": (lambda: FrozenFetchFailed(SIGNED_URL, 503), FrozenFetchFailed, FrozenFetchFailed),
    "init-subclass-refuses": (lambda: Sealed(SimpleNamespace(url=SIGNED_URL)), Sealed, ConnectionError),
    "metaclass-takes-a-keyword": (lambda: Refused(SimpleNamespace(url=SIGNED_URL)), Refused, OSError),
}


@pytest.mark.parametrize("place", [_alone, _in_a_group], ids=["alone", "in-a-group"])
@pytest.mark.parametrize(("make", "kind", "caught_as"), UNHIDEABLE.values(), ids=UNHIDEABLE.keys())
def test_an_error_whose_fields_or_class_cannot_be_changed_is_caught_as_before_and_shows_no_secret(
    make, kind: type, caught_as: type, place
) -> None:
    original = make()
    try:
        with secrets_hidden_in_errors(SIGNED_URL):
            try:
                raise ConnectionResetError(f"reset by {SIGNED_URL}")
            except ConnectionResetError as reset:
                raise place(original) from reset
    except (caught_as, ExceptionGroup) as caught:
        whole = caught
    raised = whole if place is _alone else whole.exceptions[1]

    chain = error_chain(whole)
    shown = _shown(whole) + "".join(repr(error) + str(error) for error in chain)
    assert not any(secret in shown for secret in SIGNED_SECRETS), shown
    assert HIDDEN_SIGNED_URL in str(raised) and "FrozenInstanceError" not in shown
    assert isinstance(raised, caught_as) and (raised is original) == (kind is caught_as)
    assert str(whole.__cause__) == f"reset by {HIDDEN_SIGNED_URL}" and whole.__suppress_context__
    if raised is not original:  # a stand-in that chains what the original chained, not the original
        assert type(raised).__name__ == f"SecretsHidden{caught_as.__name__}" and original not in chain
        assert f"in place of a {kind.__module__}.{kind.__qualname__}" in shown
        copied = pickle.loads(pickle.dumps(raised))
        assert (type(copied), str(copied)) == (type(raised), str(raised))


def test_an_error_printing_its_cause_prints_it_hidden_and_keeps_its_class() -> None:
    class DownloadFailed(Exception):
        def __str__(self) -> str:
            return f"download failed: {self.__cause__}"

    try:
        try:
            raise ConnectionError(f"refused {SIGNED_URL}")
        except ConnectionError as refused:
            raise DownloadFailed() from refused
    except DownloadFailed as raised:
        failed = raised

    hidden = hide_in_error(failed, lambda text: hide_password(text, SIGNED_URL))
    assert hidden is failed and type(failed) is DownloadFailed  # its cause is hidden before it is read
    assert str(failed) == f"download failed: refused {HIDDEN_SIGNED_URL}"
    assert not any(secret in _shown(failed) for secret in SIGNED_SECRETS)
