from kavo_ferrant.loader.html.nested.html_nested_loader import HTMLNestedLoader

__all__ = ["HTMLNestedLoader"]
