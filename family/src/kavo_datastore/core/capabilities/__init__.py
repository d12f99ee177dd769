"""Store capabilities that do not depend on a particular store."""
