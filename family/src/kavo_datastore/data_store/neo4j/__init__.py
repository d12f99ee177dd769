"""The Neo4j data store's capabilities."""
