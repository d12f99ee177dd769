"""Stand-in of the Quillo web search client package."""
