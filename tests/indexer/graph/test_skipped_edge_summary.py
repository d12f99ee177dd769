from __future__ import annotations

import pytest

from kavo_ferrant.indexer.graph.regulation.chunk_write.base_chunk_subgraph_writer import (
    SKIPPED_EDGES_LOG_MESSAGE,
    format_skipped_edge_summary,
)


@pytest.mark.parametrize(
    ("groups", "expected"),
    [
        ({}, ""),
        ({("CITES", "Clause", "Article"): (17, 17)}, "CITES (Clause->Article) 17/17"),
        (
            {("CITES", "Clause", "Article"): (17, 17), ("MENTIONS", "Chunk", "Regulation"): (1, 3)},
            "CITES (Clause->Article) 17/17; MENTIONS (Chunk->Regulation) 1/3",
        ),
        ({("IMPLEMENTS", None, None): (2, 10)}, "IMPLEMENTS (None->None) 2/10"),
        ({("B", "X", None): (1, 1), ("A", None, "Y"): (3, 4)}, "B (X->None) 1/1; A (None->Y) 3/4"),
    ],
    ids=["empty", "one-group", "contract-example", "untyped-endpoints", "insertion-order-not-sorted"],
)
def test_summary(groups, expected):
    assert format_skipped_edge_summary(groups) == expected


def test_log_template_takes_the_counts_and_the_summary():
    summary = format_skipped_edge_summary({("CITES", "Clause", "Article"): (2, 5)})
    assert SKIPPED_EDGES_LOG_MESSAGE % (2, 5, summary) == (
        "Skipped 2 of 5 edge(s), endpoint node not found: CITES (Clause->Article) 2/5"
    )
