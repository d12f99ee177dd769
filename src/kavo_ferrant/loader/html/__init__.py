from kavo_ferrant.loader.html.flat.html_flat_loader import HTMLFlatLoader
from kavo_ferrant.loader.html.html_base_loader import HTMLBaseLoader
from kavo_ferrant.loader.html.nested.html_nested_loader import HTMLNestedLoader

__all__ = ["HTMLBaseLoader", "HTMLFlatLoader", "HTMLNestedLoader"]
