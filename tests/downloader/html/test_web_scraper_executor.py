from __future__ import annotations

import logging
import os
import re
import signal
import subprocess
import sys
import threading
import time
import types
from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.downloader.html import HTMLDownloader
from kavo_ferrant.downloader.html.exception import ZyteApiKeyNotProvidedException
from kavo_ferrant.downloader.html.scraper import web_scraper_executor
from kavo_ferrant.downloader.html.scraper.scraper.spiders import (
    CrawlSitemapLinkSpider,
    CrawlSitemapSpider,
    ScrapeSpider,
    ZyteScrapeSpider,
)
from kavo_ferrant.downloader.html.scraper.web_scraper_executor import (
    CrawlDeadlineExceededError,
    CrawlSkippedError,
    WebScraperExecutor,
)
from loopback_peer import loopback_peer
from web_site_standin import add_html, add_sitemap, sitemap_xml

ROOT = Path(__file__).resolve().parents[3]


@pytest.mark.parametrize(
    ("urls", "kwargs", "key", "expected"),
    [
        ("https://a.example/", {}, "start_urls", ["https://a.example/"]),
        (["https://a.example/", "http://b.example/x"], {}, "start_urls", ["https://a.example/", "http://b.example/x"]),
        (["https://a.example/"], {"start_urls": ["https://old.example/"]}, "start_urls", ["https://a.example/"]),
        ("https://a.example/sitemap.xml", {"spider_type": CrawlSitemapSpider}, "sitemap_urls", ["https://a.example/sitemap.xml"]),
    ],
    ids=["one-text", "list", "caller-start-urls-replaced", "sitemap-spider"],
)
def test_urls_are_stored_where_the_spider_reads_them(urls: Any, kwargs: dict, key: str, expected: list) -> None:
    executor = WebScraperExecutor(urls, **kwargs)
    assert executor.kwargs[key] == expected


def test_a_sitemap_spider_keeps_the_callers_start_urls() -> None:
    executor = WebScraperExecutor(["https://a.example/robots.txt"], spider_type=CrawlSitemapLinkSpider, start_urls=["x"])
    assert executor.kwargs["start_urls"] == ["x"]
    assert executor.spider is CrawlSitemapLinkSpider


def test_only_web_urls_are_kept(caplog: pytest.LogCaptureFixture) -> None:
    urls = [
        "file:///etc/passwd", "data:text/html,<b>x</b>", "javascript:alert(1)", "ftp://host/f", "http:foo",
        "https://a.example/",
    ]
    with caplog.at_level(logging.WARNING):
        executor = WebScraperExecutor(urls)
    assert executor.kwargs["start_urls"] == ["https://a.example/"]
    assert caplog.text.count("only http and https URLs are fetched") == 5


def test_a_spider_type_of_none_is_refused_at_construction() -> None:
    with pytest.raises(TypeError):
        WebScraperExecutor("https://a.example/", spider_type=None)


def test_the_zyte_spider_needs_its_key_before_anything_else(offline: str, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(WebScraperExecutor, "_is_connected_to_internet", _must_not_run)
    for kwargs in ({}, {"zyte_api_key": None}):
        with pytest.raises(ZyteApiKeyNotProvidedException, match="^Zyte API Key not provided.$"):
            WebScraperExecutor("https://a.example/", spider_type=ZyteScrapeSpider, **kwargs).get_url_content_pairs()


@pytest.mark.parametrize("spider", [ScrapeSpider, ZyteScrapeSpider, CrawlSitemapSpider])
def test_offline_every_spider_says_the_crawl_was_skipped_without_a_child(
    spider: type, offline: str, monkeypatch: pytest.MonkeyPatch
) -> None:
    monkeypatch.setattr(web_scraper_executor.subprocess, "Popen", _must_not_run)
    executor = WebScraperExecutor("https://a.example/", spider_type=spider, zyte_api_key="")
    with pytest.raises(CrawlSkippedError, match=f"^Nothing was fetched: the connectivity probe to {offline} got no"):
        executor.get_url_content_pairs()


def _must_not_run(*args: Any, **kwargs: Any) -> Any:
    raise AssertionError("nothing may start")


def test_runs_return_their_own_pages_and_leave_no_reactor_in_this_process(site: Any) -> None:
    first = add_html(site, "/first", "<p>one</p>")
    second = add_html(site, "/second", "<p>second</p>")
    moved = site.add("/moved", redirect="/second")
    executor = WebScraperExecutor([first, second, moved])

    pairs = executor.get_url_content_pairs()
    assert sorted(pairs) == [(first, b"<p>one</p>"), (second, b"<p>second</p>")]

    add_html(site, "/first", "<p>two</p>")
    site.add("/second", b"%PDF-1.4", headers={"Content-Type": "application/pdf"})
    assert executor.get_url_content_pairs() == [(first, b"<p>two</p>")]

    page = add_html(site, "/listed", "<p>listed</p>")
    sitemap = add_sitemap(site, "/sitemap.xml", sitemap_xml([page]))
    assert WebScraperExecutor(sitemap, spider_type=CrawlSitemapLinkSpider).get_url_content_pairs() == [(page, b"link")]
    assert "twisted.internet.reactor" not in sys.modules


def test_a_crawl_runs_after_other_code_installed_a_reactor_here(site: Any) -> None:
    page = add_html(site, "/page", "<p>page</p>")
    program = f"""
import sys
sys.path.insert(0, {str(ROOT / "services")!r})
from twisted.internet import asyncioreactor
asyncioreactor.install()
from kavo_ferrant.downloader.html.scraper import web_scraper_executor as executor
executor.CONNECTIVITY_PROBE_URL = {site.url + "/"!r}
print(executor.WebScraperExecutor({page!r}).get_url_content_pairs())
"""
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=120)
    assert result.stdout.strip() == repr([(page, b"<p>page</p>")]), result.stderr[-2000:]


def test_a_child_that_dies_without_its_message_raises(site: Any) -> None:
    from failing_spiders import KilledSpider

    page = add_html(site, "/page", "<p>page</p>")
    with pytest.raises(RuntimeError, match="exit code -9"):
        WebScraperExecutor(page, spider_type=KilledSpider).get_url_content_pairs()


def test_what_will_not_cross_to_this_process_comes_as_runtime_errors(site: Any) -> None:
    from failing_spiders import SettingsErrorSpider, UnpicklableItemSpider, UnpicklableSettingsErrorSpider

    page = add_html(site, "/page", "<p>page</p>")
    [(url, error)] = WebScraperExecutor(page, spider_type=UnpicklableItemSpider).get_url_content_pairs()
    assert (url, type(error), str(error)) == (page, RuntimeError, "UnpicklableError: the page failed: no parser")

    with pytest.raises(ValueError, match="the settings are broken"):
        WebScraperExecutor(page, spider_type=SettingsErrorSpider).get_url_content_pairs()
    with pytest.raises(RuntimeError, match="^UnpicklableError: the crawler failed: bad settings$"):
        WebScraperExecutor(page, spider_type=UnpicklableSettingsErrorSpider).get_url_content_pairs()


# Written so that it runs alike as a file, through python -c and typed into the interactive
# interpreter: each block ends with one blank line and holds none.
GUARDLESS_PROGRAM = """\
{logging}import json
from kavo_ferrant.downloader.html import HTMLDownloader
from kavo_ferrant.downloader.html.scraper import web_scraper_executor
from kavo_ferrant.downloader.html.scraper.scraper.spiders import ScrapeSpider
web_scraper_executor.CONNECTIVITY_PROBE_URL = {probe!r}
print("top level ran", flush=True)
def wrap(text):
    return ("<p>" + text + "</p>").encode()

class TitleSpider(ScrapeSpider):
    name = "title_spider"
    def parse(self, response, **kwargs):
        self.callback(response.url, wrap(response.css("title::text").get()))

paths = HTMLDownloader(spider_type=TitleSpider).download_from_multiple_urls([{page!r}], {output!r})
print(json.dumps([json.load(open(path))["content"] for path in paths]), flush=True)
"""
STARTUP_LINE = "Scrapy 2.19.0 started"


@pytest.mark.parametrize(
    ("how", "caller_logging", "startup_shown"),
    [
        ("script", "", False),
        ("python-c", "", False),
        ("repl", "", False),
        ("script", "import logging\nlogging.basicConfig(level=logging.INFO)\n", True),
    ],
    ids=["script", "python-c", "repl", "script-logging-at-info"],
)
def test_a_caller_without_a_main_guard_crawls_with_its_own_spider(
    how: str, caller_logging: str, startup_shown: bool, site: Any, tmp_path: Path
) -> None:
    page = add_html(site, "/judul", "<html><head><title>Judul</title></head><body>isi</body></html>")
    program = GUARDLESS_PROGRAM.format(
        logging=caller_logging, probe=site.url + "/", page=page, output=str(tmp_path / "out")
    )
    script = tmp_path / "crawl_script.py"
    script.write_text(program)
    command, stdin = {
        "script": ([sys.executable, str(script)], None),
        "python-c": ([sys.executable, "-c", program], None),
        "repl": ([sys.executable, "-q", "-i"], program + "\n"),
    }[how]
    result = subprocess.run(command, input=stdin, capture_output=True, text=True, timeout=180, cwd=tmp_path)
    assert result.stdout.split("\n")[:2] == ["top level ran", '["<p>Judul</p>"]'], result.stderr[-3000:]
    assert result.stdout.count("top level ran") == 1
    assert (STARTUP_LINE in result.stderr) is startup_shown
    assert ("Overridden settings" in result.stderr) is startup_shown
    assert "twisted.internet.reactor" not in sys.modules


@pytest.mark.parametrize("where", ["constructor", "call"])
@pytest.mark.parametrize(
    ("value", "kind"), [(threading.Lock(), "lock"), ((n for n in range(3)), "generator")], ids=["lock", "generator"]
)
def test_an_argument_that_cannot_reach_the_crawl_is_refused_by_name_before_anything_starts(
    where: str, value: Any, kind: str, output: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    monkeypatch.setattr(web_scraper_executor.subprocess, "Popen", _must_not_run)
    monkeypatch.setattr(WebScraperExecutor, "_is_connected_to_internet", _must_not_run)
    expected = rf"^The argument 'hook' \({kind}\) cannot be sent to the crawl process: .*pickle"
    with pytest.raises(TypeError, match=expected):
        if where == "constructor":
            HTMLDownloader(hook=value).download_crawl("https://a.example/", str(output))
        else:
            HTMLDownloader().download_crawl("https://a.example/", str(output), hook=value)


def test_a_spider_the_crawl_process_cannot_import_is_reported(site: Any, monkeypatch: pytest.MonkeyPatch) -> None:
    # A module that exists only in this process's memory is named by reference, so the child cannot find it.
    module = types.ModuleType("ghost_spiders")

    class GhostSpider(ScrapeSpider):
        name = "ghost_spider"

    GhostSpider.__module__, GhostSpider.__qualname__ = "ghost_spiders", "GhostSpider"
    module.GhostSpider = GhostSpider
    monkeypatch.setitem(sys.modules, "ghost_spiders", module)
    page = add_html(site, "/page", "<p>page</p>")
    with pytest.raises(RuntimeError, match="^The crawl process could not rebuild its arguments: ModuleNotFoundError"):
        WebScraperExecutor(page, spider_type=GhostSpider).get_url_content_pairs()


def test_a_spider_that_fails_to_start_is_reported(site: Any, output: Path) -> None:
    from failing_spiders import BrokenStartSpider

    page = add_html(site, "/page", "<p>page</p>")
    with pytest.raises(ValueError, match="^the spider cannot start: no start pages configured$"):
        HTMLDownloader().download_crawl(page, str(output), spider_type=BrokenStartSpider)
    assert site.requests_to("/page") == [] and not output.exists()


def test_a_crawl_past_its_deadline_is_ended_with_a_clear_error(site: Any, output: Path) -> None:
    from bounded import _child_processes, within
    from failing_spiders import HangingSpider

    page = add_html(site, "/page", "<p>page</p>")
    downloader = HTMLDownloader(crawl_deadline=3)
    servers = set(_child_processes())
    started = time.monotonic()
    with pytest.raises(CrawlDeadlineExceededError, match=r"^The crawl took longer than its deadline of 3 seconds \(crawl_deadline\)"):
        within(60, lambda: downloader.download_from_multiple_urls([page], str(output), spider_type=HangingSpider))
    assert 3 <= time.monotonic() - started < 30
    assert set(_child_processes()) == servers and not output.exists()


def test_the_default_crawl_deadline_bounds_a_crawl() -> None:
    assert web_scraper_executor.DEFAULT_CRAWL_DEADLINE_SECONDS == 3600


@pytest.mark.parametrize("deadline", [0, -1, float("inf"), float("nan"), None, "60", True])
def test_a_crawl_deadline_that_bounds_nothing_is_refused_before_anything_starts(
    deadline: Any, monkeypatch: pytest.MonkeyPatch
) -> None:
    monkeypatch.setattr(web_scraper_executor.subprocess, "Popen", _must_not_run)
    monkeypatch.setattr(WebScraperExecutor, "_is_connected_to_internet", _must_not_run)
    with pytest.raises(ValueError, match=f"^crawl_deadline must be a positive, finite number of seconds, not {re.escape(repr(deadline))}$"):
        HTMLDownloader(crawl_deadline=deadline).download_crawl("https://a.example/", "out")


CALLER_PROGRAM = """
from kavo_ferrant.downloader.html.scraper import web_scraper_executor
web_scraper_executor.CONNECTIVITY_PROBE_URL = {probe!r}
web_scraper_executor.WebScraperExecutor({page!r}).get_url_content_pairs()
"""


@pytest.mark.parametrize("ended", ["caller-terminated", "caller-killed", "crawl-terminated", "interrupted"])
def test_the_crawl_process_ends_with_its_caller(ended: str, site: Any) -> None:
    asked = threading.Event()

    def never_answer(connection: Any, stop: threading.Event) -> None:
        # A graceful stop of the crawl would wait for this answer for ever.
        asked.set()
        stop.wait(120)

    with loopback_peer(never_answer) as port:
        program = CALLER_PROGRAM.format(probe=site.url + "/", page=f"http://127.0.0.1:{port}/never")
        caller = subprocess.Popen([sys.executable, "-c", program], stderr=subprocess.PIPE, text=True, process_group=0)
        try:
            assert asked.wait(120), "the crawl sent no request"
            [crawl] = _children(caller.pid)
            if ended == "crawl-terminated":
                os.kill(crawl, signal.SIGTERM)
                _, stderr = caller.communicate(timeout=30)
                assert "The crawl process ended with exit code -15" in stderr
            elif ended == "interrupted":  # Ctrl-C in a terminal reaches the whole process group
                os.killpg(caller.pid, signal.SIGINT)
                _, stderr = caller.communicate(timeout=30)
                assert stderr.count("KeyboardInterrupt") == 1
            else:
                caller.send_signal(signal.SIGTERM if ended == "caller-terminated" else signal.SIGKILL)
                caller.wait(30)
            _wait_until_gone(crawl, 15)
        finally:
            caller.kill()
            caller.wait()


def _children(parent: int) -> list[int]:
    with open(f"/proc/{parent}/task/{parent}/children") as listing:
        return [int(pid) for pid in listing.read().split()]


def _wait_until_gone(pid: int, seconds: float) -> None:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X"):
                    return
        except FileNotFoundError:
            return
        time.sleep(0.1)
    os.kill(pid, signal.SIGKILL)
    raise AssertionError(f"the crawl process {pid} outlived its caller")
