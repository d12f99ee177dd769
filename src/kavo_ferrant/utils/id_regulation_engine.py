"""The C++ regulation engine, built once at import from the vocabulary's own pattern sources."""

from __future__ import annotations

from kavo_ferrant import _native
from kavo_ferrant.utils import id_regulation_constants as vocabulary

# Number words of Indonesian ordinal and cardinal phrases ("Kedua puluh satu" is 21).
ORDINAL_PREFIX = "ke"
TENS_WORD = "puluh"
TEEN_WORD = "belas"
TEEN_VALUE = 10


def _build_engine() -> _native.RegulationEngine:
    patterns = {
        name: (getattr(vocabulary, name).pattern, getattr(vocabulary, name).flags)
        for name in _native.RegulationEngine.pattern_names()
    }
    return _native.RegulationEngine(
        patterns=patterns,
        number_values=vocabulary.INDONESIAN_NUMBER_MAP,
        ordinal_prefix=ORDINAL_PREFIX,
        tens_word=TENS_WORD,
        teen_word=TEEN_WORD,
        teen_value=TEEN_VALUE,
        first_ordinal_word=vocabulary.FIRST_ORDINAL_WORD,
        furniture_min_pages=vocabulary.PAGE_FURNITURE_MIN_PAGES,
        furniture_min_page_share=vocabulary.PAGE_FURNITURE_MIN_PAGE_SHARE,
        furniture_position_tolerance=vocabulary.PAGE_FURNITURE_POSITION_TOLERANCE,
        furniture_max_occurrences_per_page=vocabulary.PAGE_FURNITURE_MAX_OCCURRENCES_PER_PAGE,
        furniture_max_text_length=vocabulary.PAGE_FURNITURE_MAX_TEXT_LENGTH,
        furniture_image_size_bucket=vocabulary.PAGE_FURNITURE_IMAGE_SIZE_BUCKET,
        min_list_run=vocabulary.MIN_LIST_RUN,
        max_marker_gap=vocabulary.MAX_MARKER_GAP,
    )


REGULATION_ENGINE = _build_engine()
