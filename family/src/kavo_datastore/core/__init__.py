"""Store-independent parts of the data-store package."""
