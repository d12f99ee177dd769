"""Stand-in for the family's privacy package: PII detection through a NER service, and anonymisation."""
