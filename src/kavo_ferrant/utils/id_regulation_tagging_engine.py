"""The C++ regulation tagger, built once at import from the vocabulary's own patterns and members."""

from __future__ import annotations

from kavo_ferrant import _native
from kavo_ferrant.parser.id_regulation import parser_utils
from kavo_ferrant.parser.id_regulation.metadata_extractor import resolve_regulation_reference
from kavo_ferrant.parser.id_regulation.models import LegislationType
from kavo_ferrant.utils import id_regulation_constants as vocabulary
from kavo_ferrant.utils.id_regulation_engine import REGULATION_ENGINE

_OPERATIONS = (
    vocabulary.AmendmentOperation.UPDATE,
    vocabulary.AmendmentOperation.INSERT,
    vocabulary.AmendmentOperation.DELETE,
)
_GROUP_LEVELS = (
    vocabulary.AmendmentGroupLevel.CHAPTER,
    vocabulary.AmendmentGroupLevel.PART,
    vocabulary.AmendmentGroupLevel.PARAGRAPH,
    vocabulary.AmendmentGroupLevel.SUBPARAGRAPH,
)
INSTRUCTION_LEGISLATION_TYPES = frozenset({LegislationType.INPRES, LegislationType.INMEN})

# Where the article headings the tagger chose stand, by element index: (the first element of the
# elucidation, or the element count; the element of the body's last article, or None; the body's
# articles as (element, number); the elements that open with a chosen heading).
HeadingLayout = tuple[int, int | None, list[tuple[int, int]], list[int]]


def _pattern_source(name: str) -> tuple[str, int]:
    pattern = getattr(vocabulary, name, None) or getattr(parser_utils, name)
    return pattern.pattern, pattern.flags


def _build_tagger() -> _native.RegulationTagger:
    preferred = parser_utils.PREFERRED_MARKER_KIND
    return _native.RegulationTagger(
        engine=REGULATION_ENGINE,
        patterns={name: _pattern_source(name) for name in _native.RegulationTagger.pattern_names()},
        operation_verbs={verb: _OPERATIONS.index(operation) for verb, operation in vocabulary.OPERATION_MAP.items()},
        vocabulary={
            "structures": list(vocabulary.RegulationStructure),
            "structure_key": vocabulary.RegulationParserMetadataKey.STRUCTURE,
            "structural_keys": list(vocabulary.STRUCTURAL_METADATA_KEYS),
            "furniture_key": vocabulary.PAGE_FURNITURE_METADATA_KEY,
            "operations": list(_OPERATIONS),
            "group_levels": list(_GROUP_LEVELS),
            "circular_letter_type": LegislationType.SE,
            "decision_type": LegislationType.KEP,
            "instruction_types": sorted(INSTRUCTION_LEGISLATION_TYPES),
            "point_list_types": [kind for kind, marker in preferred.items() if marker == vocabulary.POINT_MARKER_KIND],
            "ordinal_list_types": [
                kind for kind, marker in preferred.items() if marker == vocabulary.ORDINAL_MARKER_KIND
            ],
        },
        resolve_reference=resolve_regulation_reference,
    )


REGULATION_TAGGER = _build_tagger()
