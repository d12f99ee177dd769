"""Stand-in for the family's data-store package: the hybrid cache and its key builder, and document stores
with vector and full-text capabilities."""
