"""The request handler contract."""

from kavo_ferrant.request_handler.base_request_handler import BaseRequestHandler

__all__ = ["BaseRequestHandler"]
