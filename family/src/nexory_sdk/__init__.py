"""Stand-in of the Nexory connector client package."""
