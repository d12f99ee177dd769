from kavo_ferrant.parser.html.flat.html_flat_parser import HTMLFlatParser
from kavo_ferrant.parser.html.nested.html_nested_parser import HTMLNestedParser

__all__ = ["HTMLFlatParser", "HTMLNestedParser"]
