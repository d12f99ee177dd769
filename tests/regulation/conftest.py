from __future__ import annotations

from pathlib import Path

import pymupdf
import pytest

SAMPLE_REGULATIONS = Path(__file__).parent.parent / "fixtures" / "regulations"


def _joined_element_text(path: Path) -> str:
    """The text blocks of every page in reading order, joined as the regulation parser joins elements."""
    with pymupdf.open(path) as document:
        return "\n".join(
            block[4].strip()
            for page in document
            for block in page.get_text("blocks", sort=True)
            if block[6] == 0
        )


@pytest.fixture(scope="session")
def sample_regulation_texts() -> dict[str, str]:
    return {path.stem: _joined_element_text(path) for path in sorted(SAMPLE_REGULATIONS.glob("*.pdf"))}
