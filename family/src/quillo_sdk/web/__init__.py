"""Web page fetching through the Quillo service."""
