from __future__ import annotations

import traceback

import pytest

from kavo_ferrant.utils.url_credentials import (
    hide_in_error,
    hide_password,
    redact_url,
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
