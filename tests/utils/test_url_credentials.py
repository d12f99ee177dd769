from __future__ import annotations

import pytest

from kavo_ferrant.utils.url_credentials import strip_credentials, without_userinfo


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
