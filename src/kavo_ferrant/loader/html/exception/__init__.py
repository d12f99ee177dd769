from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException

__all__ = ["HtmlLoadException"]
