from kavo_ferrant.loader.html.flat.html_flat_loader import HTMLFlatLoader

__all__ = ["HTMLFlatLoader"]
