"""Records answered by the connector client."""
