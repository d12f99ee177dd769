"""Data generators: steps that enrich element lists with metadata and model output."""
