"""Stand-in for the family's core package."""
