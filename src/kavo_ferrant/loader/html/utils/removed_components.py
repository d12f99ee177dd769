"""Which page components the HTML loaders drop."""

from __future__ import annotations


class RemovedComponents:
    """Drops script and style elements; subclass and override a getter to drop more."""

    def get_html_tags(self) -> list[str]:
        return ["script", "style"]

    def get_partial_class(self) -> list[str]:
        return []

    def get_full_class(self) -> list[str]:
        return []

    @staticmethod
    def is_removed_component(
        tag: str | None, class_: str | None, removed_components: RemovedComponents | None
    ) -> bool:
        if removed_components is None:
            return False
        tag_removed = tag is not None and tag in removed_components.get_html_tags()
        class_removed = False
        if class_ is not None:
            class_removed = RemovedComponents.check_list_in_substring(
                class_, removed_components.get_partial_class()
            ) or class_ in removed_components.get_full_class()
        return tag_removed or class_removed

    @staticmethod
    def check_list_in_substring(message: str, check_list: list[str]) -> bool:
        tokens = set(message.split())
        return any(entry in tokens for entry in check_list)
