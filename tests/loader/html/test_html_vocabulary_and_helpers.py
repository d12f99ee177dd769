"""The HTML vocabulary, the removal configuration, the string helpers and the package exports."""

from __future__ import annotations

import pytest

import kavo_ferrant.loader.html as loader_html
import kavo_ferrant.loader.html.exception as exception_package
import kavo_ferrant.loader.html.flat as loader_flat
import kavo_ferrant.loader.html.nested as loader_nested
import kavo_ferrant.parser.html as parser_html
from kavo_ferrant.loader.html.exception import HtmlLoadException
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.utils.html_constants import HTMLTags, Structure


@pytest.mark.parametrize(
    ("tag", "structure"),
    [("h3", "heading 3"), ("img", "image"), ("svg", "image"), ("table", "table"), ("title", "title"),
     ("footer", "footer"), ("H1", None), ("p", None), ("iframe", None), ("body", None), ("", None), (None, None)],
)
def test_get_structure(tag: str | None, structure: str | None) -> None:
    assert Structure.get_structure(tag) == structure


def test_heading_list_is_indexed_by_level() -> None:
    assert len(HTMLTags.H) == 7 and HTMLTags.H[0] is None and HTMLTags.H[6] == "h6"
    assert "iframe" in HTMLTags.MEDIA_TAGS and "iframe" not in HTMLTags.IMAGE_TAGS


class Configured(RemovedComponents):
    def __init__(self, partial: list[str], full: list[str], tags: list[str] | None = None) -> None:
        self.partial, self.full, self.tags = partial, full, tags

    def get_html_tags(self) -> list[str]:
        return self.tags if self.tags is not None else super().get_html_tags()

    def get_partial_class(self) -> list[str]:
        return self.partial

    def get_full_class(self) -> list[str]:
        return self.full


@pytest.mark.parametrize(
    ("tag", "class_", "config", "removed"),
    [
        ("script", "x", RemovedComponents(), True),
        ("div", None, RemovedComponents(), False),
        ("script", None, None, False),
        ("div", "  card   promo ", Configured(["promo"], []), True),
        ("div", "card promo", Configured(["prom"], []), False),
        ("div", "card promo", Configured(["card promo"], []), False),
        ("div", "card promo", Configured([], ["card promo"]), True),
        ("div", "promo card", Configured([], ["card promo"]), False),
        ("div", "card  promo", Configured([], ["card promo"]), False),
        ("div", "", Configured([""], []), False),
        ("div", "", Configured([], [""]), True),
        ("div", None, Configured([], [], ["DIV"]), False),
    ],
)
def test_is_removed_component(tag: str, class_: str | None, config: RemovedComponents | None, removed: bool) -> None:
    assert RemovedComponents.is_removed_component(tag, class_, config) is removed


def test_getters_are_asked_in_order_even_after_a_tag_match() -> None:
    asked: list[str] = []

    class Recording(RemovedComponents):
        def get_html_tags(self) -> list[str]:
            asked.append("tags")
            return ["div"]

        def get_partial_class(self) -> list[str]:
            asked.append("partial")
            return []

        def get_full_class(self) -> list[str]:
            asked.append("full")
            return []

    assert RemovedComponents.is_removed_component("div", "c", Recording())
    assert asked == ["tags", "partial", "full"]


@pytest.mark.parametrize(
    ("text", "clean"),
    [(None, ""), (" a\t\tb\r\n\nc ", "a b c"), ("\t\n\u00a0", ""), ("x\u00a0\u00a0y", "x y"), ("a\u200bb\ufeff", "a\u200bb\ufeff"),
     ("a\x1cb\u3000c", "a b c")],
)
def test_clean_text(text: str | None, clean: str) -> None:
    assert StringUtils.clean_text(text) == clean


@pytest.mark.parametrize(
    ("name", "stem"), [("report.final.pdf", "report.final"), ("README", "README"), (".env", ""), ("old.dir/file", "old")]
)
def test_remove_extension(name: str, stem: str) -> None:
    assert StringUtils.remove_extension(name) == stem


@pytest.mark.parametrize(
    ("text", "result"), [("abc", "abc x"), ("abc\n", "abc x\n"), ("", " x"), ("a\n\n", "a\n x\n")]
)
def test_append_character(text: str, result: str) -> None:
    assert StringUtils.append_character(text, "x") == result


def test_package_exports() -> None:
    assert loader_html.__all__ == ["HTMLBaseLoader", "HTMLFlatLoader", "HTMLNestedLoader"]
    assert loader_flat.__all__ == ["HTMLFlatLoader"] and loader_nested.__all__ == ["HTMLNestedLoader"]
    assert parser_html.__all__ == ["HTMLFlatParser", "HTMLNestedParser"]
    assert exception_package.__all__ == ["HtmlLoadException"]
    error = HtmlLoadException("why")
    assert (str(error), error.message) == ("why", "why")
