"""Text Rewrite Data Generator package."""

from kavo_ferrant.data_generator.text_rewrite_data_generator.llm_text_rewrite_data_generator import (
    LLMTextRewriteDataGenerator,
)

__all__ = ["LLMTextRewriteDataGenerator"]
