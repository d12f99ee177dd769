"""The nested HTML parser's processor and working record; the parser is exported by ``kavo_ferrant.parser.html``."""
