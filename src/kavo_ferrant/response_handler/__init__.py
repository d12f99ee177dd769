"""The response handler contract."""

from kavo_ferrant.response_handler.base_response_handler import BaseResponseHandler

__all__ = ["BaseResponseHandler"]
