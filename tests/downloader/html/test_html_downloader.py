from __future__ import annotations

import gzip
import json
import logging
import os
from datetime import datetime
from pathlib import Path
from typing import Any

import pytest

from crawl_settings import NO_BROWSER
from kavo_ferrant.downloader.html import HTMLDownloader, html_downloader
from kavo_ferrant.downloader.html.exception import ItemScrapeFailedException
from kavo_ferrant.loader.html.flat.html_flat_loader import HTMLFlatLoader
from kavo_ferrant.downloader.html.scraper.scraper.spiders import CrawlBaseSpider, ScrapeSpider
from kavo_ferrant.downloader.html.scraper.web_scraper_executor import CrawlSkippedError, WebScraperExecutor
from web_site_standin import add_html, add_sitemap, sitemap_index_xml, sitemap_xml

# Sitemap crawls over plain HTTP, all at once: these tests are about what is fetched, not how.
PLAIN_SITEMAP = {**NO_BROWSER, "AUTOTHROTTLE_ENABLED": False}


def _documents(paths: list[str]) -> dict[str, dict[str, Any]]:
    """The written web documents by their source URL."""
    documents = [json.loads(Path(path).read_text(encoding="utf-8")) for path in paths]
    return {document["element_metadata"]["source"]: document for document in documents}


@pytest.mark.parametrize(
    ("source", "message"),
    [
        ("example.org/page", "The provided source does not appear to be a valid URL."),
        ("mailto:someone@example.org", "The provided source does not appear to be a valid URL."),
        ("file:///etc/passwd", "The provided source does not appear to be a valid URL."),
        ("file://localhost/etc/passwd", "Only http and https pages are downloaded, not 'file://localhost/etc/passwd'."),
        ("ftp://example.org/file", "Only http and https pages are downloaded, not 'ftp://example.org/file'."),
        ("s3://bucket/key", "Only http and https pages are downloaded, not 's3://bucket/key'."),
    ],
)
def test_download_refuses_a_source_before_any_crawl(
    source: str, message: str, output: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    monkeypatch.setattr(WebScraperExecutor, "get_url_content_pairs", _must_not_crawl)
    with pytest.raises(ItemScrapeFailedException) as raised:
        HTMLDownloader().download(source, str(output))
    assert raised.value.message == str(raised.value) == message
    assert not output.exists()


def _must_not_crawl(self: Any) -> Any:
    raise AssertionError("no crawl may start")


ARTICLE = "<html><body><h1>Judul</h1><p>Isi \u00e9 <a href='/x'>tautan</a></p></body></html>"


def test_download_writes_the_page_under_its_final_url_with_markdown(site: Any, output: Path) -> None:
    page = add_html(site, "/artikel", ARTICLE)
    moved = site.add("/lama", redirect="/artikel")
    downloader = HTMLDownloader(include_markdown=True, spider_type=None)

    [path] = downloader.download(moved, str(output))
    document = json.loads(Path(path).read_text(encoding="utf-8"))
    assert document["element_metadata"]["source"] == page
    assert document["element_metadata"]["source_type"] == "html"
    assert document["content"] == ARTICLE
    assert document["markdown"].startswith("# Judul\n\nIsi \u00e9 [tautan](/x)")
    assert "\\u00e9" in Path(path).read_text(encoding="utf-8")
    elements = HTMLFlatLoader().load(path)
    assert any("Judul" in element["text"] for element in elements)
    assert {element["metadata"]["source"] for element in elements} == {page}

    [path] = downloader.download(page, str(output), include_markdown=False)
    assert "markdown" not in json.loads(Path(path).read_text(encoding="utf-8"))


@pytest.mark.parametrize(
    ("body", "content_type"),
    [
        ("<p>café</p>".encode("latin-1"), "text/html; charset=ISO-8859-1"),
        ("<meta charset='utf-8'><p>café</p>".encode("cp1252"), "text/html; charset=windows-1252"),
    ],
    ids=["latin-1", "header-over-misleading-meta"],
)
def test_the_charset_of_the_response_header_decodes_the_page(
    body: bytes, content_type: str, site: Any, output: Path
) -> None:
    page = site.add("/page", body, headers={"Content-Type": content_type})
    [path] = HTMLDownloader().download(page, str(output))
    content = json.loads(Path(path).read_text(encoding="utf-8"))["content"]
    assert content.endswith("<p>café</p>")


@pytest.mark.parametrize(
    ("headers", "expected"),
    [
        ({"Content-Type": "application/pdf"}, "Failed to download web content."),
        ({"Content-Type": "TEXT/HTML"}, "Failed to download web content."),
        ({"Content-Type": "text/html; charset=\xff"}, "due to 'utf-8' codec can't decode byte 0xff"),
    ],
    ids=["pdf", "upper-case-type", "undecodable-header"],
)
def test_download_of_a_page_that_is_not_reported_as_html(
    headers: dict[str, str], expected: str, site: Any, output: Path
) -> None:
    page = site.add("/page", b"<p>page</p>", headers=headers)
    with pytest.raises(ItemScrapeFailedException, match=expected):
        HTMLDownloader().download(page, str(output))
    assert not output.exists()


def test_download_from_multiple_urls_skips_failed_and_foreign_pages(
    site: Any, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    good = add_html(site, "/good", "<p>good</p>")
    broken = site.add("/broken", b"<p>broken</p>", headers={"Content-Type": "text/html; charset=\xff"})
    with caplog.at_level(logging.WARNING):
        paths = HTMLDownloader().download_from_multiple_urls([good, broken, good, "file:///etc/passwd"], str(output))
    assert list(_documents(paths)) == [good]
    assert f"Failed to download web content from {broken}: 'utf-8' codec can't decode" in caplog.text
    assert "Skipping 'file:///etc/passwd'" in caplog.text


def test_local_files_behind_links_and_redirects_are_not_fetched(site: Any, tmp_path: Path) -> None:
    secret = tmp_path / "secret.html"
    secret.write_text("<p>secret</p>")
    site.add("/escape", redirect=f"file://{secret}")
    links = f"<a href='file://localhost{secret}'>file</a><a href='{site.url}/escape'>redirect</a>"
    start = add_html(site, "/start", links)
    sitemap = add_sitemap(site, "/sitemap.xml", sitemap_xml([start]))
    listing_folder = tmp_path / "listing"
    listing_folder.mkdir()
    # The link lister reports every page it fetches, whatever its content type.
    HTMLDownloader(is_follow_page=True, custom_settings={"AUTOTHROTTLE_ENABLED": False}).download_sitemap_links(
        sitemap, str(listing_folder)
    )
    [listing] = listing_folder.iterdir()
    assert listing.read_text(encoding="utf-8") == start
    assert len(site.requests_to("/escape")) == 1


def test_size_and_time_limits_end_a_page_without_a_file(site: Any, output: Path, capfd: pytest.CaptureFixture) -> None:
    large = add_html(site, "/large", "<p>" + "x" * 20000 + "</p>")
    slow = add_html(site, "/slow", "<p>slow</p>", delay=5)
    quick = add_html(site, "/quick", "<p>quick</p>")
    limits = {"DOWNLOAD_MAXSIZE": 10000, "DOWNLOAD_TIMEOUT": 1, "RETRY_TIMES": 0}
    paths = HTMLDownloader(custom_settings=limits).download_from_multiple_urls([large, slow, quick], str(output))
    assert list(_documents(paths)) == [quick]
    log = capfd.readouterr().err
    assert "larger than download max size (10000)" in log
    assert f"<GET {slow}>" in log and "took longer than 1.0 seconds" in log


def test_a_per_call_spider_type_wins_over_the_constructors(site: Any, output: Path) -> None:
    start = add_html(site, "/start", "<a href='/one'>one</a>")
    one = add_html(site, "/one", "<p>one</p>")
    downloader = HTMLDownloader(spider_type=ScrapeSpider, custom_settings=NO_BROWSER)
    assert list(_documents(downloader.download_crawl(start, str(output)))) == [start]
    paths = downloader.download_crawl(start, str(output / "crawl"), spider_type=CrawlBaseSpider)
    assert list(_documents(paths)) == [one]


def _chain(site: Any, length: int) -> list[str]:
    """Pages /p0 ... linking each to the next."""
    return [add_html(site, f"/p{n}", f"<p>{n}</p><a href='/p{n + 1}'>next</a>") for n in range(length)]


@pytest.mark.parametrize(
    ("limit", "expected"),
    [({}, 7), ({"DEPTH_LIMIT": 3}, 3), ({"CLOSESPIDER_PAGECOUNT": 4}, 3)],
    ids=["unbounded", "depth-limit", "page-count"],
)
def test_crawl_limits_given_in_custom_settings_bound_the_crawl(
    limit: dict[str, int], expected: int, site: Any, output: Path
) -> None:
    pages = _chain(site, 8)
    settings = {**NO_BROWSER, "CONCURRENT_REQUESTS": 1, **limit}
    paths = HTMLDownloader().download_crawl(pages[0], str(output), custom_settings=settings)
    assert sorted(_documents(paths)) == sorted(pages[1 : 1 + expected])


def test_concurrent_requests_from_custom_settings_is_reached_and_never_passed(site: Any, output: Path) -> None:
    pages = [add_html(site, f"/slow{n}", f"<p>{n}</p>", delay=0.3) for n in range(30)]
    settings = {**PLAIN_SITEMAP, "CONCURRENT_REQUESTS": 6, "CONCURRENT_REQUESTS_PER_DOMAIN": 6}
    sitemap = add_sitemap(site, "/sitemap.xml", sitemap_xml(pages))
    site.max_in_flight = 0
    paths = HTMLDownloader().download_sitemap(sitemap, str(output), custom_settings=settings)
    assert len(paths) == 30
    assert site.max_in_flight == 6


@pytest.fixture
def sitemap_site(site: Any) -> dict[str, Any]:
    """robots.txt names a sitemap index; the index names a plain and a gzipped URL set."""
    pages = {name: add_html(site, f"/{name}", f"<p>{name}</p><a href='{site.url}/linked'>abs</a>") for name in "abc"}
    pages["private"] = add_html(site, "/private/page", "<p>private</p>")
    pages["alternate"] = add_html(site, "/en/a", "<p>a in English</p>")
    pages["linked"] = add_html(site, "/linked", "<p>linked</p><a href='/relative'>r</a><a href='mailto:x@y.z'>m</a>")
    add_html(site, "/relative", "<p>relative</p>")
    plain = add_sitemap(site, "/sitemap-1.xml", sitemap_xml([pages["a"], pages["b"]], {pages["a"]: [pages["alternate"]]}))
    zipped = add_sitemap(
        site, "/sitemap-2.xml.gz", sitemap_xml([pages["c"], pages["private"], "file:///etc/passwd"]), gzipped=True
    )
    add_sitemap(site, "/sitemap_index.xml", sitemap_index_xml([plain, zipped]))
    robots = f"User-agent: *\nDisallow: /private/\nSitemap: {site.url}/sitemap_index.xml\n"
    pages["robots"] = site.add("/robots.txt", robots.encode(), headers={"Content-Type": "text/plain"})
    return pages


def test_sitemap_download_walks_robots_index_and_gzipped_set(
    sitemap_site: dict[str, Any], site: Any, output: Path, capfd: pytest.CaptureFixture
) -> None:
    downloader = HTMLDownloader(custom_settings=PLAIN_SITEMAP)
    paths = downloader.download_sitemap(sitemap_site["robots"], str(output))
    assert sorted(_documents(paths)) == sorted(sitemap_site[name] for name in "abc")
    assert site.requests_to("/private/page") == []
    assert "Unsupported URL scheme 'file'" in capfd.readouterr().err

    paths = downloader.download_sitemap(
        sitemap_site["robots"], str(output / "more"), sitemap_alternate_links=True, is_follow_page=True
    )
    expected = [sitemap_site[name] for name in ("a", "b", "c", "alternate", "linked")]
    assert sorted(_documents(paths)) == sorted(expected)
    assert site.requests_to("/relative") == []


def test_sitemap_links_are_listed_without_fetching_the_pages(
    sitemap_site: dict[str, Any], site: Any, tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    monkeypatch.setattr(html_downloader, "datetime", _FrozenClock)
    downloader = HTMLDownloader(custom_settings={"AUTOTHROTTLE_ENABLED": False})
    downloader.download_sitemap_links(sitemap_site["robots"], str(tmp_path))
    downloader.download_sitemap_links(sitemap_site["robots"], str(tmp_path))
    first, second = tmp_path / "2026_01_02_03_04_05_sitemap_links.txt", tmp_path / "2026_01_02_03_04_05_sitemap_links_2.txt"
    assert first.read_text(encoding="utf-8") == second.read_text(encoding="utf-8")
    listed = first.read_text(encoding="utf-8").split("\n")
    assert sorted(listed) == sorted([sitemap_site[name] for name in ("a", "b", "c", "private")] + ["file:///etc/passwd"])
    fetched = {request.path for request in site.requests} - {"/"}  # the connectivity probe
    assert fetched == {"/robots.txt", "/sitemap_index.xml", "/sitemap-1.xml", "/sitemap-2.xml.gz"}


class _FrozenClock:
    @staticmethod
    def now() -> datetime:
        return datetime(2026, 1, 2, 3, 4, 5)


def test_sitemap_links_with_nothing_found_write_an_empty_file(site: Any, tmp_path: Path) -> None:
    robots = site.add("/robots.txt", b"User-agent: *\nDisallow:\n", headers={"Content-Type": "text/plain"})
    HTMLDownloader().download_sitemap_links(robots, str(tmp_path))
    [listing] = tmp_path.glob("*_sitemap_links.txt")
    assert listing.read_text() == ""
    with pytest.raises(FileNotFoundError):
        HTMLDownloader().download_sitemap_links(robots, str(tmp_path / "missing"))


def test_every_crawl_skipped_by_its_connectivity_probe_says_so(offline: str, web_site: Any, tmp_path: Path) -> None:
    page = add_html(web_site, "/local", "<p>local</p>")
    downloader = HTMLDownloader()
    crawls = [
        lambda: downloader.download(page, str(tmp_path)),
        lambda: downloader.download_from_multiple_urls([page], str(tmp_path)),
        lambda: downloader.download_crawl(page, str(tmp_path)),
        lambda: downloader.download_sitemap(page, str(tmp_path)),
        lambda: downloader.download_sitemap_links(page, str(tmp_path)),
    ]
    for crawl in crawls:
        with pytest.raises(CrawlSkippedError, match=f"connectivity probe to {offline} got no answer"):
            crawl()
    assert list(tmp_path.iterdir()) == [] and web_site.requests_to("/local") == []


def test_hostile_sitemaps_read_no_local_file_and_stop_at_the_size_cap(
    site: Any, output: Path, tmp_path: Path, capfd: pytest.CaptureFixture
) -> None:
    secret = tmp_path / "secret.txt"
    secret.write_text("http://127.0.0.1:1/secret-from-disk")
    entity = (
        f'<?xml version="1.0"?><!DOCTYPE urlset [<!ENTITY leak SYSTEM "file://{secret}">]>'
        '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"><url><loc>&leak;</loc></url></urlset>'
    ).encode()
    entity_map = add_sitemap(site, "/entity.xml", entity)
    bomb = site.add("/bomb.xml.gz", gzip.compress(b" " * 50_000_000), headers={"Content-Type": "application/gzip"})

    downloader = HTMLDownloader(custom_settings={**PLAIN_SITEMAP, "DOWNLOAD_MAXSIZE": 1_000_000})
    assert downloader.download_sitemap([entity_map, bomb], str(output)) == []
    downloader.download_sitemap_links([entity_map], str(tmp_path))
    [listing] = tmp_path.glob("*_sitemap_links.txt")
    assert "secret-from-disk" not in listing.read_text()
    assert f"Ignoring invalid sitemap: <200 {bomb}>" in capfd.readouterr().err
    assert sorted(os.listdir(tmp_path)) == sorted(["secret.txt", listing.name])
