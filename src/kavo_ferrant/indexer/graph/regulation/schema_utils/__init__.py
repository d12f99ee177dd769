"""Neo4j schema set-up of the regulation graph."""
