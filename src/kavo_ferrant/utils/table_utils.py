"""Markdown rendering of tables shared by the loaders, parsers and chunkers."""

from __future__ import annotations

import pandas as pd


def frame_to_markdown(frame: pd.DataFrame, index: bool = True) -> str:
    """The frame as a Markdown table whose cells keep their written form.

    tabulate would read number-like cells as numbers ("1.50" becomes "1.5", "1e5"
    becomes "100000"); only the index column, the row positions, stays numeric.
    """
    if frame.empty:
        # tabulate counts the columns from the rows, so a header alone has none to parse.
        return frame.to_markdown(index=index)
    first = 1 if index else 0
    return frame.to_markdown(index=index, disable_numparse=list(range(first, first + len(frame.columns))))
