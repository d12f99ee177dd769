from __future__ import annotations

import re

import pytest

from kavo_ferrant.downloader.html import utils
from kavo_ferrant.downloader.html.utils import clean_url, generate_filename_from_url, is_valid_url

TOKEN = re.compile(r"_[0-9a-f]{8}$")


def test_package_exports_in_order() -> None:
    assert utils.__all__ == ["is_valid_url", "clean_url", "generate_filename_from_url"]


@pytest.mark.parametrize(
    ("url", "valid"),
    [
        ("https://example.com/page", True),
        ("ftp://files.example.com/a.txt", True),
        ("example.com:8080", False),
        ("//example.com/path", False),
        ("mailto:someone@example.com", False),
        ("file:/etc/passwd", False),
        ("https://", False),
        ("http://[::1", False),
        ("  https://example.com", True),
        ("", False),
    ],
)
def test_is_valid_url(url: str, valid: bool) -> None:
    assert is_valid_url(url) is valid


@pytest.mark.parametrize(
    ("url", "cleaned"),
    [
        ("", ""),
        ("https://example.com/promo", "https_example.com_promo"),
        ("https://a.example/search?q=1&lang=id", "https_a.example_search_q=1&lang=id"),
        ("https://a.example/x__y", "https_a.example_x_y"),
        ('a<b>c"d|e*f\\g', "a_b_c_d_e_f_g"),
        ("https://a.example/", "https_a.example_"),
        ("https://a.example/ä%20b#frag", "https_a.example_ä%20b"),
        ("https://a.example/f?page=2&token=t0k&X-Amz-Signature=5ig&Access_Token=a", "https_a.example_f_page=2"),
        ("https://a.example/f?sig=s;key=k&X-Amz-Security-Token=x#access_token=y", "https_a.example_f"),
        ("https://a.example/f?id=7&api_key=k&lang=id", "https_a.example_f_id=7&lang=id"),
    ],
)
def test_clean_url(url: str, cleaned: str) -> None:
    assert clean_url(url) == cleaned


@pytest.mark.parametrize(
    ("url", "max_len", "expected_base"),
    [
        ("https://a.example/" + "p" * 300, 128, clean_url("https://a.example/" + "p" * 300)[:119]),
        ("", 128, ""),
        ("https://a.example/", 128, "https_a.example_"),
        ("abcdef", 10, "a"),
        ("abcdef", 3, "a"),
        ("abcdef", -5, "a"),
    ],
)
def test_generate_filename_cuts_by_characters(url: str, max_len: int, expected_base: str) -> None:
    stem = generate_filename_from_url(url, max_len)
    assert TOKEN.search(stem)
    assert stem[:-9] == expected_base


def test_generate_filename_is_new_each_call() -> None:
    assert generate_filename_from_url("https://a.example/") != generate_filename_from_url("https://a.example/")


@pytest.mark.parametrize("character", ["é", "字", "😀"])
def test_non_ascii_stem_fits_the_name_limit(character: str) -> None:
    stem = generate_filename_from_url("https://a.example/" + character * 200)
    assert len((stem + ".json").encode()) <= 255
    assert TOKEN.search(stem)
    # cut at a character boundary: only whole characters remain
    assert set(stem[len("https_a.example_") : -9]) == {character}


@pytest.mark.parametrize(
    "url",
    ["https://a.example/../../etc/passwd", "..\\..\\x", "C:\\a\\b", "https://a.example/?a=*&b=..", "../../../"],
)
def test_stems_hold_no_separator(url: str) -> None:
    stem = generate_filename_from_url(url)
    assert "/" not in stem and "\\" not in stem and stem not in {".", ".."}
