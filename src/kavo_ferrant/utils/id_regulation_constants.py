"""Shared vocabulary of the Indonesian-regulation vertical.

Enumerations, metadata keys, lookup tables and the compiled patterns that the
regulation parser, chunker, graph stages and routers exchange. Every pattern is
written once here as a source string and compiled at import; the engine's
pattern class compiles the same ``.pattern`` and ``.flags``.
"""

from __future__ import annotations

import enum
import re

# --- Enumerations -----------------------------------------------------------


class AmendmentOperation(enum.StrEnum):
    UPDATE = "update"
    INSERT = "insert"
    DELETE = "delete"


class AmendmentGroupLevel(enum.StrEnum):
    """Declared outermost first: `GROUP_LEVEL_DEPTH` follows this order."""

    CHAPTER = "chapter"
    PART = "part"
    PARAGRAPH = "paragraph"
    SUBPARAGRAPH = "subparagraph"


class CitationType(enum.StrEnum):
    INTRA = "intra"


class VersionType(enum.StrEnum):
    ORIGINAL = "original"
    AMENDED = "amended"
    REPEALED = "repealed"


class RegulationStructure(enum.StrEnum):
    FRONT_MATTER = "front_matter"
    CHAPTER_HEADER = "chapter_header"
    CHAPTER_TITLE = "chapter_title"
    PART_HEADER = "part_header"
    PART_TITLE = "part_title"
    PARAGRAPH_HEADER = "paragraph_header"
    PARAGRAPH_TITLE = "paragraph_title"
    SUBPARAGRAPH_HEADER = "subparagraph_header"
    SUBPARAGRAPH_TITLE = "subparagraph_title"
    ARTICLE_HEADER = "article_header"
    POINT_HEADER = "point_header"
    DECISION_CLAUSE_HEADER = "decision_clause_header"
    INSTRUCTION_HEADER = "instruction_header"
    BODY = "body"
    AMENDMENT_ITEM_DIRECTIVE = "amendment_item_directive"
    AMENDMENT_ITEM_SKIPPED = "amendment_item_skipped"
    AMENDMENT_TARGET_ARTICLE_HEADER = "amendment_target_article_header"
    AMENDMENT_GROUP_HEADER = "amendment_group_header"
    AMENDMENT_GROUP_TITLE = "amendment_group_title"
    EXPLANATION = "explanation"
    EXPLANATION_ARTICLE_HEADER = "explanation_article_header"
    EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER = "explanation_amendment_target_article_header"
    EXPLANATION_AMENDMENT_ITEM = "explanation_amendment_item"
    EXPLANATION_BODY = "explanation_body"
    ENACTMENT_TAIL = "enactment_tail"
    ANNEX_HEADER = "annex_header"
    ANNEX = "annex"
    UNKNOWN = "unknown"


class RegulationParserMetadataKey(enum.StrEnum):
    """Keys the regulation parser writes: the tag, per-element keys, document keys, legacy key."""

    STRUCTURE = "regulation_structure"
    CHAPTER_NUMBER = "regulation_chapter_number"
    CHAPTER_TITLE = "regulation_chapter_title"
    PART_NUMBER = "regulation_part_number"
    PART_TITLE = "regulation_part_title"
    PARAGRAPH_NUMBER = "regulation_paragraph_number"
    PARAGRAPH_TITLE = "regulation_paragraph_title"
    SUBPARAGRAPH_NUMBER = "regulation_subparagraph_number"
    SUBPARAGRAPH_TITLE = "regulation_subparagraph_title"
    ARTICLE_NUMBER = "regulation_article_number"
    AMENDMENT_ITEM_NUMBER = "regulation_amendment_item_number"
    AMENDMENT_ITEM_INLINE_BODY = "regulation_amendment_item_inline_body"
    AMENDMENT_OPERATION = "regulation_amendment_operation"
    AMENDMENT_TARGET = "regulation_amendment_target"
    AMENDMENT_GROUP_LEVEL = "regulation_amendment_group_level"
    AMENDMENT_GROUP_NUMBER = "regulation_amendment_group_number"
    AMENDMENT_GROUP_TITLE = "regulation_amendment_group_title"
    AMENDMENT_GROUP_PARENT_CHAPTER_NUMBER = "regulation_amendment_group_parent_chapter_number"
    AMENDMENT_GROUP_PARENT_PART_NUMBER = "regulation_amendment_group_parent_part_number"
    AMENDMENT_GROUP_PARENT_PARAGRAPH_NUMBER = "regulation_amendment_group_parent_paragraph_number"
    AMENDMENT_REGULATION_ID = "regulation_amendment_regulation_id"
    ANNEX_NUMBER = "regulation_annex_number"
    POINT_NUMBER = "regulation_point_number"
    DECISION_CLAUSE_NUMBER = "regulation_decision_clause_number"
    INSTRUCTION_NUMBER = "regulation_instruction_number"
    TITLE = "regulation_title"
    NUMBER = "regulation_number"
    YEAR = "regulation_year"
    IS_AMENDMENT = "regulation_is_amendment"
    LEGISLATION_TYPE = "regulation_legislation_type"
    LEGISLATION_SUB_TYPE = "regulation_legislation_sub_type"
    ABOUT = "regulation_about"
    DATE = "regulation_date"
    ENACTED_ON = "regulation_enacted_on"
    EFFECTIVE_DATE = "regulation_effective_date"
    AMENDS_REGULATIONS = "regulation_amends_regulations"
    REVOKES_REGULATIONS = "regulation_revokes_regulations"
    LEGAL_BASES = "regulation_legal_bases"
    ID = "regulation_id"
    VERSION_TAG = "version_tag"
    AMENDS_REGULATION = "regulation_amends_regulation"

    @classmethod
    def structural_keys(cls) -> tuple[RegulationParserMetadataKey, ...]:
        """The per-element keys: every member between `STRUCTURE` and `TITLE`."""
        members = list(cls)
        start = members.index(cls.STRUCTURE) + 1
        end = members.index(cls.TITLE)
        return tuple(members[start:end])


class NodeLabel(enum.StrEnum):
    REGULATION = "Regulation"
    CHAPTER = "Chapter"
    PART = "Part"
    PARAGRAPH = "Paragraph"
    SUBPARAGRAPH = "Subparagraph"
    ARTICLE = "Article"
    ARTICLE_VERSION = "ArticleVersion"
    CLAUSE = "Clause"
    CONCEPT = "Concept"
    OBLIGATION = "Obligation"
    CHUNK = "Chunk"
    EXPLANATION = "Explanation"


class RelationType(enum.StrEnum):
    AMENDS = "AMENDS"
    REVOKES = "REVOKES"
    CITES = "CITES"
    CONTAINS_OBLIGATION = "CONTAINS_OBLIGATION"
    HAS_ARTICLE = "HAS_ARTICLE"
    HAS_CHAPTER = "HAS_CHAPTER"
    HAS_CLAUSE = "HAS_CLAUSE"
    HAS_PARAGRAPH = "HAS_PARAGRAPH"
    HAS_SUBPARAGRAPH = "HAS_SUBPARAGRAPH"
    HAS_PART = "HAS_PART"
    HAS_VERSION = "HAS_VERSION"
    IMPLEMENTS = "IMPLEMENTS"
    MENTIONS = "MENTIONS"
    MENTIONS_CONCEPT = "MENTIONS_CONCEPT"
    HAS_EXPLANATION = "HAS_EXPLANATION"


class AmendmentExtrasKeys(enum.StrEnum):
    ITEM_NUMBER = "amendment_item_number"
    OPERATION = "operation"
    TARGET_ARTICLE_NUMBER = "target_article_number"
    AMENDS_REGULATION_ID = "amends_regulation_id"


# --- Derived sets, tuples and mappings --------------------------------------

GROUP_LEVEL_DEPTH: dict[AmendmentGroupLevel, int] = {
    level: depth for depth, level in enumerate(AmendmentGroupLevel)
}

DOCUMENT_TAIL_STRUCTURES = frozenset(
    {RegulationStructure.ENACTMENT_TAIL, RegulationStructure.ANNEX_HEADER, RegulationStructure.ANNEX}
)

STRUCTURAL_ANCHOR_STRUCTURES = frozenset(
    {
        RegulationStructure.ARTICLE_HEADER,
        RegulationStructure.POINT_HEADER,
        RegulationStructure.DECISION_CLAUSE_HEADER,
        RegulationStructure.INSTRUCTION_HEADER,
        RegulationStructure.CHAPTER_HEADER,
        RegulationStructure.ANNEX_HEADER,
        RegulationStructure.EXPLANATION_ARTICLE_HEADER,
        RegulationStructure.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER,
    }
)

OWNED_RELATION_TYPES = frozenset(
    {RelationType.CITES, RelationType.MENTIONS_CONCEPT, RelationType.CONTAINS_OBLIGATION}
)

OPERATION_MAP: dict[str, AmendmentOperation] = {
    "diubah": AmendmentOperation.UPDATE,
    "disisipkan": AmendmentOperation.INSERT,
    "disisipi": AmendmentOperation.INSERT,
    "ditambahkan": AmendmentOperation.INSERT,
    "ditambah": AmendmentOperation.INSERT,
    "dihapus": AmendmentOperation.DELETE,
}

AMENDMENT_GROUP_EXTRAS_KEY_MAP: dict[str, RegulationParserMetadataKey] = {
    "amendment_group_level": RegulationParserMetadataKey.AMENDMENT_GROUP_LEVEL,
    "amendment_group_number": RegulationParserMetadataKey.AMENDMENT_GROUP_NUMBER,
    "amendment_group_title": RegulationParserMetadataKey.AMENDMENT_GROUP_TITLE,
    "amendment_group_parent_chapter_number": (
        RegulationParserMetadataKey.AMENDMENT_GROUP_PARENT_CHAPTER_NUMBER
    ),
    "amendment_group_parent_part_number": RegulationParserMetadataKey.AMENDMENT_GROUP_PARENT_PART_NUMBER,
    "amendment_group_parent_paragraph_number": (
        RegulationParserMetadataKey.AMENDMENT_GROUP_PARENT_PARAGRAPH_NUMBER
    ),
}
AMENDMENT_GROUP_EXTRAS_KEYS: tuple[str, ...] = tuple(AMENDMENT_GROUP_EXTRAS_KEY_MAP)

STRUCTURAL_METADATA_KEYS = RegulationParserMetadataKey.structural_keys()

# --- Single keys and marker kinds -------------------------------------------

CHUNK_ELEMENT_JSON_KEY = "element_json"
CHUNK_ORDER_KEY = "order"
PAGE_FURNITURE_METADATA_KEY = "_regulation_page_furniture"
POINT_MARKER_KIND = "point"
ORDINAL_MARKER_KIND = "ordinal"
AMENDMENT_ITEM_NUMBER_KEY = "amendment_item_number"
OPERATION_KEY = "operation"
TARGET_ARTICLE_NUMBER_KEY = "target_article_number"

# --- Number words ------------------------------------------------------------

INDONESIAN_NUMBER_MAP: dict[str, int] = {
    "satu": 1,
    "dua": 2,
    "tiga": 3,
    "empat": 4,
    "lima": 5,
    "enam": 6,
    "tujuh": 7,
    "delapan": 8,
    "sembilan": 9,
    "sepuluh": 10,
    "sebelas": 11,
    "duabelas": 12,
    "tigabelas": 13,
    "empatbelas": 14,
    "limabelas": 15,
    "enambelas": 16,
    "tujuhbelas": 17,
    "delapanbelas": 18,
    "sembilanbelas": 19,
}
FIRST_ORDINAL_WORD = "pertama"

# Unsorted on purpose: a shorter word before its longer form ("dua" before "duabelas").
_NUMBER_VOCAB = "|".join([*INDONESIAN_NUMBER_MAP, "belas", "puluh"])
_ORDINAL_NUMBER_WORD = (
    r"(?:ke)?(?:" + _NUMBER_VOCAB + r")(?>(?:\s+(?:" + _NUMBER_VOCAB + r")\b)*)"
)
_ORDINAL_WORD = "(?:" + FIRST_ORDINAL_WORD + "|" + _ORDINAL_NUMBER_WORD + ")"

# --- Article headings -------------------------------------------------------

# An article's number; an inserted article's letter glued to it, after a hyphen or after one blank
# ("Pasal 81A", "Pasal 7-a.", "Pasal 148 A"): the number it stands for drops what comes between.
_INSERTED_LETTER = r"(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?"
ARTICLE_NUMBER = r"\d+" + _INSERTED_LETTER
ARTICLE_HEADER_CORE = r"Pasal\s*(" + ARTICLE_NUMBER + ")"
# Laws of the 1940s to 1960s write the keyword in capitals ("PASAL 1").
ARTICLE_KEYWORD = r"(?:Pasal|PASAL)"
# Their headings may close with a dot ("Pasal 1.", "Pasal 1 ."): at the end of the line, or before
# the article's text where the loader joined the lines; a dot before a lower-case word, another
# dot or a comma is a sentence's or a catchword's ("Pasal 1. ayat", "Pasal 10 . . .").
ARTICLE_HEADING_DOT = r"[ \t]?\.(?=\s*$|\s+[^\s.…,;a-z])"
# Roman-numbered articles, of amending laws and of older laws, in the same spellings ("PASAL I", "Pasal II."),
# and the only article of a law that has one ("Pasal Tunggal").
ARTICLE_ROMAN_CORE = ARTICLE_KEYWORD + r"\s+([IVXLCDM]+|Tunggal|TUNGGAL)"
_ARTICLE_ROMAN_DOT = r"(?:[ \t]?\.)?"

ARTICLE_HEADER_RE = re.compile("^" + ARTICLE_HEADER_CORE + "$")
ARTICLE_HEADER_LEAD_RE = re.compile("^" + ARTICLE_HEADER_CORE + r"\b")
# What follows the number of a heading, unlike a citation ("Pasal 3 ayat (2)", "Pasal 3,", "Pasal 3 berlaku");
# a lower-case word only where a heading goes on with a list ("Pasal 190 a. Selama", "Pasal 31 butir 1") or
# the elucidation's "Pasal 2 cukup jelas.".
ARTICLE_HEADING_FOLLOWER = (
    r"\b(?:" + ARTICLE_HEADING_DOT + r"|(?!\s+(?:ayat|huruf|angka)\b|[.;,…]|\s+[.;,…]|\s+\.{2,}"
    r"|\s+(?![a-z][.)]\s|butir\b|cukup\s+jelas\b)[a-z]))"
)
ARTICLE_HEADER_PREFIX_RE = re.compile("^" + ARTICLE_KEYWORD + r"\s*(" + ARTICLE_NUMBER + ")" + ARTICLE_HEADING_FOLLOWER)
ARTICLE_SPLIT_RE = re.compile(r"(?m)(?=^" + ARTICLE_KEYWORD + r"\s+" + ARTICLE_NUMBER + r"(?!\s+ayat)\b)")
ARTICLE_ROMAN_RE = re.compile("^" + ARTICLE_ROMAN_CORE + _ARTICLE_ROMAN_DOT + "$")

# A heading inside a line, where the loader joined a block's lines: after a finished sentence, clause or quotation or
# list item or an ellipsis (a page-foot catchword, "BAB I …"), after the elucidation's "Cukup jelas" and "PASAL DEMI PASAL", or after a page number
# ("- 11 -", the dashes of the page boilerplate below); a chapter, part or paragraph heading also
# after an upper-case word, the end of a title ("SANKSI Bagian Pertama", "TELEKOMUNIKASI BAB I").
# "number" is an article heading's number (a Roman one as a scan prints it, "Pasal Il.", "Pasal Iv"),
# "structural" a chapter, part or paragraph heading's keyword.
ARTICLE_INLINE_HEADING_RE = re.compile(
    r"(?:[.;\u2026][\"\u201d]?|\b(?i:cukup\s+jelas)|\bPASAL\s+DEMI\s+PASAL|[-\u2013\u2014\u2212]\s*\d+\s*[-\u2013\u2014\u2212]"
    r"|(?<=[A-Z]{2})(?=\s+(?:BAB|Bagian|BAGIAN|Paragraf|Subparagraf)\b))"
    r"\s+(?P<heading>"
    + ARTICLE_KEYWORD
    + r"\s+(?P<number>" + ARTICLE_NUMBER + r"|[IVXLCDMl][IVXLCDMlivx]*)"
    + ARTICLE_HEADING_FOLLOWER
    + r"|(?P<structural>BAB\s+[IVXLCDM]+|(?:Bagian|BAGIAN)\s+(?i:"
    + _ORDINAL_WORD
    + r")|Paragraf\s+\d+|Subparagraf)\b)"
)

# A part, paragraph or subparagraph heading that follows a chapter or part title in the same text; a
# part's keyword in title or upper case ("Bagian Kesatu", "BAGIAN KESATU").
INNER_STRUCTURAL_HEADING_RE = re.compile(
    r"\s(?P<heading>(?:Bagian|BAGIAN)\s+(?i:" + _ORDINAL_WORD + r")|Paragraf\s+\d+|Subparagraf)\b"
)

_STRUCTURAL_KEYWORD_PATTERN = (
    r"(?:BAB\s+[IVXLCDM]+(?-i:[A-Z])?|Bagian\s+"
    + _ORDINAL_WORD
    + r"(?:\s+(?-i:[A-Z]))?|Subparagraf(?:\s+(?-i:[A-Z]))?|Paragraf\s+\d+(?-i:[A-Z])?)"
)
ARTICLE_STRUCTURAL_TRAILING_RE = re.compile(
    "(?P<title>"
    + _STRUCTURAL_KEYWORD_PATTERN
    + r"(?P<title_body>(?:\s.*?\S)?))\s+(?P<pasal>Pasal[ \t]+" + ARTICLE_NUMBER + ")",
    re.IGNORECASE | re.DOTALL,
)
# The first article heading after a chapter, part or paragraph heading inside a line, where that
# heading's title ends; its number in ASCII digits, as the sequence reads them.
ARTICLE_HEADING_AHEAD_RE = re.compile(r"\s+(?P<pasal>Pasal[ \t]+[0-9]+" + _INSERTED_LETTER + ")", re.IGNORECASE)

# --- Chapter, part, paragraph and subparagraph headings ---------------------

# An old chapter heading closes its number with a dot ("BAB I.").
CHAPTER_RE = re.compile(r"^BAB\s+([IVXLCDM]+)\.?(?:\s+(.+))?")
PART_RE = re.compile(
    r"^Bagian\s+(?P<part_number>" + _ORDINAL_WORD + r")(?:\s+(?!(?-i:[a-z]))(?P<title>.+))?$",
    re.IGNORECASE,
)
PARAGRAPH_RE = re.compile(r"^Paragraf\s+(\d+)(?:\s+(\S.*))?$")
SUBPARAGRAPH_RE = re.compile(r"^Subparagraf\s+(\d+)(?:\s+(\S.*))?$")

# --- Elucidation markers ----------------------------------------------------

def _letter_spaced(word: str) -> str:
    """The word as written, or with white space between its letters ("P E N J E L A S A N")."""
    return "(?:" + word + "|" + r"\s+".join(word) + ")"


# Older elucidations open with "MEMORI PENJELASAN" (also "MEMORI - PENJELASAN", "MEMORI-PENJELASAN",
# with a dash) or the old spelling "PENDJELASAN".
_MEMORI = r"(?:MEMORI(?:\s*[-\u2010-\u2015]\s*|\s+))?"
EXPLANATION_RE = re.compile(
    r"^" + _MEMORI + r"(?:PENDJELASAN|" + _letter_spaced("PENJELASAN") + r")\b"
)
# The elucidation's heading inside a block, after a gazette header, the page's masthead or the
# signature: "PENJELASAN ATAS ...", an older "PENJELASAN UNDANG-UNDANG NOMOR ..." or "MEMORI PENJELASAN
# MENGENAI ...", or the word alone ending the block or a line of it.
EXPLANATION_INLINE_HEADING_RE = re.compile(
    r"\b" + _MEMORI + r"(?:PENDJELASAN|" + _letter_spaced("PENJELASAN") + r")"
    r"(?:\s+(?:ATAS|MENGENAI|UNDANG[\s-]*UNDANG|PERATURAN)\b|[ \t]*(?=\n|$))"
)
PASAL_DEMI_PASAL_RE = re.compile(r"PASAL\s+DEMI\s+PASAL", re.IGNORECASE)
EXPLANATION_AMENDMENT_ITEM_RE = re.compile(
    r"^Pasal\s+([IVXLCDM]+)\s+Angka\s+(\d+)$", re.IGNORECASE
)
EXPLANATION_NUMBER_RE = re.compile(r"^Angka\s+(\d+)[\s.]*$")
EXPLANATION_NUMBER_PREFIX_RE = re.compile(r"^Angka\s+(\d+)[\s.]*([^\s.].*)$", re.DOTALL)

# --- Circular letters -------------------------------------------------------

OFFICIAL_MEMORANDUM_TITLE_RE = re.compile(r"^SURAT\s+EDARAN\b.*NOMOR", re.IGNORECASE | re.DOTALL)
OFFICIAL_MEMORANDUM_POINT_HEADER_RE = re.compile(r"^(\d+)\.\s")
_OFFICIAL_MEMORANDUM_SUB_POINT_MARKER = r"(?:[a-z]+[.)]|\d+\))"
OFFICIAL_MEMORANDUM_SUB_POINT_HEADER_RE = re.compile(
    "^" + _OFFICIAL_MEMORANDUM_SUB_POINT_MARKER + r"\s"
)
OFFICIAL_MEMORANDUM_INLINE_SUB_POINT_SPLIT_RE = re.compile(
    r";\s*(?:dan|atau)\s+(?=" + _OFFICIAL_MEMORANDUM_SUB_POINT_MARKER + r"\s)", re.IGNORECASE
)
OFFICIAL_MEMORANDUM_CLOSING_RE = re.compile(r"^Demikian\b", re.IGNORECASE)
# A point number where a circular's point may stand: at a text's start, alone ("1." with its text after it),
# or joined after the sentence or the line before it ("... sebagai berikut: 1. ..."); the number or a lower-case
# letter, then "." or ")". A number of any length: the run of consecutive numbers tells a point from a year.
_OFFICIAL_MEMORANDUM_POINT_MARKER_RE = re.compile(r"^(\d+|[a-z])([.)])(?:\s|$)")
_OFFICIAL_MEMORANDUM_JOINED_POINT_RE = re.compile(r"(?:[:;.]\s+|\n\s*)(\d+|[a-z])([.)])\s")

# --- Decisions and instructions ---------------------------------------------

DECISION_DECLARATION_RE = re.compile(r"^MEMUTUSKAN[\s:]*$", re.IGNORECASE)
DECISION_CLAUSE_HEADER_RE = re.compile(
    r"^(?:Menetapkan\s*:\s*)?(?P<clause_number>" + _ORDINAL_WORD + r")(?:\s*:.*)?$",
    re.IGNORECASE | re.DOTALL,
)
INSTRUCTION_DECLARATION_RE = re.compile(r"(?:meng|di)instruksikan\s*:\s*$", re.IGNORECASE)
INSTRUCTION_HEADER_RE = re.compile(
    r"^(?:UNTUK\s+)?(?P<instruction_number>" + _ORDINAL_WORD + r")(?:\s*:.*)?$",
    re.IGNORECASE | re.DOTALL,
)

# --- Page boilerplate -------------------------------------------------------

# Hyphen-minus first, so that it is a literal inside a character class.
PAGE_NUMBER_DASHES = "-\u2013\u2014\u2212"
PAGE_NUMBER_BOILERPLATE_PATTERN = (
    "[" + PAGE_NUMBER_DASHES + r"]\s*\d+\s*[" + PAGE_NUMBER_DASHES + "]"
)
PAGE_NUMBER_BOILERPLATE_RE = re.compile(PAGE_NUMBER_BOILERPLATE_PATTERN)
LEADING_PAGE_NUMBER_RE = re.compile("^" + PAGE_NUMBER_BOILERPLATE_PATTERN + r"\s*")
# What may stand before a text's opening heading without being part of it: a page number
# ("- 11 - Pasal 16") or a stray glyph ("[ Pasal 76").
HEADING_LEAD_NOISE_RE = re.compile("^(?:" + PAGE_NUMBER_BOILERPLATE_PATTERN + r"|[^\w\s(\"“'])\s*")
PRESIDENTIAL_MASTHEAD_BOILERPLATE_RE = re.compile(
    r"PRESIDEN\s+REPUBLIK\s+INDONESIA(?:\s+" + PAGE_NUMBER_BOILERPLATE_PATTERN + ")?"
)
SCANNER_WATERMARK_BOILERPLATE_RE = re.compile(
    r"(?:Scanned|Digitised|Digitized|Dipindai)\s+(?:by|with|using|dengan|oleh)\s+[a-z][\w.\- ]{0,24}",
    re.IGNORECASE,
)
PAGE_SK_STAMP_RE = re.compile(r"^SK\s+No\s+\d+\s+A$", re.IGNORECASE)
IMAGE_PLACEHOLDER_ELEMENT_RE = re.compile(r"^\[image_[^\]]+\]$")
SK_NUMBER_BOILERPLATE_RE = re.compile(r"SK ?No\.? ?\d+ ?[A-Z]?\.?", re.IGNORECASE)

_NEXT_PAGE_PREVIEW_BRACKETED_NUMBER = r"\(\d+[a-z]?\)?"
_NEXT_PAGE_PREVIEW_MARKER = r"(?:\(\d+[a-z]?(?:\) ?| )|(?:\d+\.|[IVXLCDM]+\.|[A-Za-z]\.) ?)"
_NEXT_PAGE_PREVIEW_WORD = r"[^\W\d_][\w/-]*"
_NEXT_PAGE_PREVIEW_NUMBER = r"(?:Rp ?)?\d+(?:[.,]\d+)*(?: \([^\W\d_]+(?: [^\W\d_]+){0,3}\))?"
NEXT_PAGE_PREVIEW_BOILERPLATE_RE = re.compile(
    _NEXT_PAGE_PREVIEW_MARKER
    + "?(?:"
    + _NEXT_PAGE_PREVIEW_WORD
    + "|"
    + _NEXT_PAGE_PREVIEW_NUMBER
    + r")(?: [^\W_][\w/-]*| ?"
    + _NEXT_PAGE_PREVIEW_BRACKETED_NUMBER
    + r")? ?:? ?(?:\. ?\. ?\.|…)(?: ?[.…])*"
)

# Running page headers and footers.
PAGE_FURNITURE_MIN_PAGES = 3
PAGE_FURNITURE_MIN_PAGE_SHARE = 0.5
PAGE_FURNITURE_POSITION_TOLERANCE = 0.03
PAGE_FURNITURE_MAX_OCCURRENCES_PER_PAGE = 1.5
PAGE_FURNITURE_MAX_TEXT_LENGTH = 200
ELEMENT_COORDINATE_COUNT = 4
PAGE_FURNITURE_IMAGE_SIZE_BUCKET = 10

# List-marker runs.
MIN_LIST_RUN = 3
MAX_MARKER_GAP = 2

# --- Annex headings ---------------------------------------------------------

ANNEX_NUMBER_PATTERN = r"(?P<number>(?:[IVXLCDM]+|\d+)(?:\.[A-Za-z0-9]+)?)\b"
_ANNEX_WORD = _letter_spaced("LAMPIRAN")
_ANNEX_HEADING_SOURCE = r"^(?:SALINAN\s+)?" + _ANNEX_WORD + r"(?:\s+" + ANNEX_NUMBER_PATTERN + r")?\s*$"
ANNEX_HEADING_RE = re.compile(_ANNEX_HEADING_SOURCE, re.IGNORECASE)
ANNEX_REFERENCE_HEADING_RE = re.compile(
    r"^(?:SALINAN\s+)?"
    + _ANNEX_WORD
    + r"(?:\s+"
    + ANNEX_NUMBER_PATTERN
    + r")?\s+(?:PERATURAN|UNDANG-UNDANG|KEPUTUSAN|INSTRUKSI|SURAT\s+EDARAN|KETETAPAN)\b.*\bNOMOR\b",
    re.IGNORECASE | re.DOTALL,
)
ANNEX_BARE_HEADING_LINE_RE = re.compile(_ANNEX_HEADING_SOURCE)
ANNEX_SALINAN_ONLY_RE = re.compile(r"^SALINAN\s*$", re.IGNORECASE)
ANNEX_NON_HEADING_FOLLOWER_PATTERN = "INI|YANG|SEBAGAIMANA|MERUPAKAN"
ANNEX_LOOSE_HEADING_RE = re.compile(
    r"^(?:SALINAN\s+)?"
    + _ANNEX_WORD
    + r"\b(?>(?:\s+"
    + ANNEX_NUMBER_PATTERN
    + r")?)(?!\s+(?:"
    + ANNEX_NON_HEADING_FOLLOWER_PATTERN
    + r")\b)(?!$)",
    re.IGNORECASE,
)

# --- Closing, enactment and gazette-header starts ---------------------------

# The closing formula; the older laws print "Agar supaya setiap orang dapat mengetahuinya".
_CLOSING_FORMULA = r"Agar\s+(?:supaya\s+)?setiap\s+orang\s+(?:dapat\s+)?mengetahuinya"
CLOSING_START_RE = re.compile("^" + _CLOSING_FORMULA, re.IGNORECASE)
ENACTMENT_START_RE = re.compile(
    r"^(" + _CLOSING_FORMULA + r"|Ditetapkan\s+di|Dikeluarkan\s+di|Diundangkan\s+di)",
    re.IGNORECASE,
)
GAZETTE_HEADER_START_RE = re.compile(r"^LEMBARAN\s+NEGARA")
# The marks that open the parts of the enactment tail, wherever the loader's lines put them: the
# closing formula, the place and date of enactment or promulgation, "ttd.", the gazette and supplement
# lines and a gazette's number line, a copy's attestation ("Salinan sesuai dengan aslinya") and the
# signatory's staff number.
ENACTMENT_TAIL_MARK_RE = re.compile(
    r"\b(?:" + _CLOSING_FORMULA + r"|(?:Ditetapkan|Dikeluarkan|Diundangkan|Disahkan|Disyahkan|Diumumkan)\b"
    r"|(?:pada\s+)?tanggal\b|(?:ttd|t\.\s?t\.\s?d)\b\.?|(?:TAMBAHAN\s+)?(?:LEMBARA?N?|BERITA)\s+(?:NEGARA|DAERAH)\b"
    r"|TAHUN\s+\d{4}\s+NOMOR\b|Salinan\s+sesuai\s+dengan\s+aslinya|SALINAN\b|NIP\b)",
    re.IGNORECASE,
)
# The marks whose next words end their part of the tail: a signature ("ttd.", "t.t.d.") before the
# signatory's name, a gazette or supplement line before its year and number.
TAIL_CLOSING_MARK_RE = re.compile(
    r"^(?:(?:ttd|t\.\s?t\.\s?d)\b|(?:TAMBAHAN\s+)?(?:LEMBARA?N?|BERITA)\s+(?:NEGARA|DAERAH)\b|TAHUN\s+\d{4}\s+NOMOR\b)",
    re.IGNORECASE,
)

# --- Page-furniture keys and list boundaries --------------------------------

PAGE_FURNITURE_DIGIT_RUN_RE = re.compile(r"\d+")
PAGE_FURNITURE_EXCLUDED_RE = re.compile(
    r"^(?:SALINAN\s+)?(?:LAMPIRAN|PENJELASAN|BAB|Pasal|Bagian|Paragraf|Subparagraf|Angka|Ayat|Huruf)\b",
    re.IGNORECASE,
)
DISTRIBUTION_LIST_RE = re.compile(r"^Tembusan\b", re.IGNORECASE)
PREAMBLE_LIST_RE = re.compile(
    r"^(?:Kepada(?:\s+Yth\.?)?|Yth\.|Mengingat)\s*:?\s*(?=\d+\.\s|$)", re.IGNORECASE
)

# --- Amendment items and directives -----------------------------------------

AMENDMENT_INDICATOR_RE = re.compile("PERUBAHAN", re.IGNORECASE)
AMENDMENT_ITEM_RE = re.compile(r"^(\d+)\.")
AMENDMENT_OPERATION_RE = re.compile(
    r"\b(diubah|disisipkan|disisipi|ditambahkan|ditambah|dihapus)\b", re.IGNORECASE
)
# Older laws open an item with "Pada" before what it amends ("1. Pada Pasal 2 ayat (1) ditambahkan ...").
_AMENDMENT_DIRECTIVE_LEAD_WORDS = (
    r"(?:Ketentuan|Pasal|Bagian|BAB|Bab|Paragraf|Di\s*antara|Setelah|Judul|Penjelasan|Lampiran"
    r"|Pada\s+(?=Pasal\b|BAB\b|Bab\b|Bagian\b|Paragraf\b|Penjelasan\b|Lampiran\b))"
)
AMENDMENT_DIRECTIVE_LEAD_RE = re.compile(r"^\d+\.[\s.]*" + _AMENDMENT_DIRECTIVE_LEAD_WORDS + r"\b")
AMENDMENT_DIRECTIVE_LEAD_UNNUMBERED_RE = re.compile("^" + _AMENDMENT_DIRECTIVE_LEAD_WORDS + r"\b")
AMENDMENT_DIRECTIVE_SUBJECT_RE = re.compile(
    r"\bPasal\s+(?:\d+[A-Z]?|[IVXLCDM]+)\b|\bBAB\s+[IVXLCDM]+\b"
    r"|\b(?:Bagian|Subbagian)\s+(?:Ke\w+|[IVXLCDM]+|\d+)\b|\b(?:Paragraf|Subparagraf)\s+\d+\b",
    re.IGNORECASE,
)
TETAP_ONLY_ITEM_RE = re.compile(r"^(\d+)\.[^.]*\btetap\b", re.IGNORECASE)
# An item that keeps an article's text and changes its elucidation ("49. Pasal 41 tetap dengan perubahan
# penjelasan Pasal 41 sehingga ..."): a change of the law, not a kept article.
ELUCIDATION_CHANGE_ITEM_RE = re.compile(r"^(\d+)\.[^.]*\btetap\s+dengan\s+perubahan\s+penjelasan\b", re.IGNORECASE)
TARGET_ARTICLE_RE = re.compile(r"\bPasal\s+(\d+[A-Z]?)\b")

# --- Groups targeted by amendment items -------------------------------------

GROUP_INSERT_KIND_RE = re.compile(
    r"^\s*\d+\s*(?:\([^)]*\)\s*)?(?:Bagian|BAB|Paragraf)\b", re.IGNORECASE
)
_AMENDMENT_GROUP_ALTERNATIVES = (
    r"(?:BAB\s+(?P<chapter>[IVXLCDM]+)|Bagian\s+(?P<part>"
    + _ORDINAL_WORD
    + r")|Subparagraf\s+(?P<subparagraph>\d+)|Paragraf\s+(?P<paragraph>\d+))\b"
)
AMENDMENT_GROUP_SUBJECT_RE = re.compile(
    r"^\d+\.[\s.]*Judul\s+" + _AMENDMENT_GROUP_ALTERNATIVES, re.IGNORECASE
)
AMENDMENT_GROUP_SUBJECT_UNNUMBERED_RE = re.compile(
    r"^Judul\s+" + _AMENDMENT_GROUP_ALTERNATIVES, re.IGNORECASE
)
AMENDMENT_GROUP_LOCATIVE_RE = re.compile(
    r"\bdalam\s+" + _AMENDMENT_GROUP_ALTERNATIVES, re.IGNORECASE
)
DIRECTIVE_GROUP_SUBJECT_RE = re.compile(
    r"^\s*(?:\d+\.\s*)?(?:Ketentuan\s+)?(?:Bagian|BAB|Bab|Paragraf|Judul)\b"
)
INSERT_SECTION_HEADER_RES = (
    re.compile(r"^Bagian\s+(?:Ke\w+|Pertama)\b"),
    re.compile(r"^BAB\s+[IVXLCDM]+[A-Z]?\b"),
    re.compile(r"^Paragraf\s+\d+[A-Z]?\b"),
)

# --- Omnibus amendment containers -------------------------------------------

AMENDMENT_CONTAINER_LEAD_RE = re.compile(
    r"^(?:Pasal|Bagian|BAB|Bab|Paragraf|Di\s*antara|Setelah|Judul|Penjelasan|Lampiran)\b"
    r"|\b(?:Beberapa\s+ketentuan|Ketentuan)\b",
    re.IGNORECASE,
)
AMENDMENT_CONTAINER_CITATION_RE = re.compile(
    r"(?:Undang\s*-\s*Undang|Peraturan|Instruksi|Keputusan)[^:]*?Nomor\s+\S+\s+Tahun\s+\d{4}",
    re.IGNORECASE,
)
AMENDMENT_CONTAINER_TAIL_RE = re.compile(
    r"\b(?:diubah|dihapus|disisipkan|disisipi|ditambahkan|ditambah)\b(?:[^:]*?\bsebagai\s+berikut\b)?\s*:\s*$",
    re.IGNORECASE,
)

# --- Subject line ------------------------------------------------------------

# Runs on across lines up to the first preamble phrase; the title pattern reuses it.
HEADING_UNTIL_PREAMBLE_PATTERN = (
    r"(?:(?!DENGAN\s+RAHMAT|MENIMBANG|MENGINGAT|MEMUTUSKAN|PRESIDEN\s+REPUBLIK\s+INDONESIA,)[\s\S])+"
)
TENTANG_RE = re.compile(r"(?i)TENTANG\s+(" + HEADING_UNTIL_PREAMBLE_PATTERN + ")")
# The words that open the name of a regulation in an amending subject, colonial ordinances included.
_AMENDED_REGULATION_WORD = (
    r"(?:UNDANG|PERATURAN|KEPUTUSAN|INSTRUKSI|KETETAPAN|ORDONANSI|ORDONNANTIE|REGLEMEN)"
)
# "PERUBAHAN ATAS", "PERUBAHAN KEDUA ATAS", "PERUBAHAN DAN TAMBAHAN ATAS"; the older forms name the amended
# regulation without "ATAS", with its number ("PERUBAHAN UNDANG-UNDANG NOMOR 15 TAHUN 1969") or without
# ("PERUBAHAN DAN TAMBAHAN ORDONANSI PAJAK PERSEROAN 1925", "PERUBAHAN KEDUA ORDONNANTIE ..."), and say
# "PENGUBAHAN (DAN PENAMBAHAN)" or "MENAMBAH DAN MENGUBAH" for it.
AMENDMENT_SUBJECT_RE = re.compile(
    r"^\s*(?:MENAMBAH\s+DAN\s+MENGUBAH\s+(?="
    + _AMENDED_REGULATION_WORD
    + r"\b)|PE(?:RU|NGU)BAHAN"
    r"(?:\s+DAN\s+(?:TAMBAHAN|PENAMBAHAN)\b(?:\s+ATAS\b)?|(?:\s+\w+){0,2}?\s+(?:ATAS\b|(?="
    + _AMENDED_REGULATION_WORD
    + r"[\w\s-]{0,120}?\s+NOMOR\b))|(?:\s+"
    + _ORDINAL_WORD
    + r")?\s+(?="
    + _AMENDED_REGULATION_WORD
    + r"\b)))",
    re.IGNORECASE,
)
RATIFICATION_RE = re.compile(r"^\s*PENETAPAN\b.*MENJADI\s+UNDANG", re.IGNORECASE)

# --- Regulation numbers, years and types -------------------------------------

# A slash-number segment: letters, digits and dots, hyphens inside ("16/M-IND/PER/2/2011"), printed as
# other dashes or breaking the line ("16/M-\nIND/PER/2/2011"); a block join makes that line break a space
# ("16/M- IND/PER/2/2011"), read only where the number goes on with its next slash. A code can open the
# number before its first digits, joined by a hyphen, a dot or a slash ("PER-12/PJ/2020", "PER.02/MEN/2007",
# "PER/185/X/2008"), and the first digits can be a dotted or hyphenated code of their own ("188.45-52/2023",
# "159.1/SE/Dk/2022").
_NUMBER_SEGMENT = r"[\w.]+(?:[-\u2010-\u2013](?:[ \t]*\n[ \t]*|[ \t]+(?=[\w.]+[ \t]*/))?[\w.]+)*"
REGULATION_NUMBER_RE = re.compile(
    r"NOMOR(?:\s*:\s*|\s+)(((?:[A-Z]+)(?:\s*[-./]\s*))?\d+(?:[.-]\d+)*(?:\s*/\s*" + _NUMBER_SEGMENT + r")*)",
    re.IGNORECASE,
)
# The number word of a header, a colon after it where a form puts one ("NOMOR : 1 TAHUN 2022"); each
# blank run is taken once.
_NOMOR_WORD = r"NOMOR(?:(?>\s*):)?"
# A letter code before the number ("NOMOR KEP 12 TAHUN 2020"); the number word itself is none: a joint
# decision prints one "NOMOR" per signing office ("NOMOR\nNOMOR 1 TAHUN 2022").
NOMOR_TAHUN_ALPHA_RE = re.compile(
    _NOMOR_WORD + r"\s+(?-i:(?!(?:NOMOR|NOMER|NO)\b)([A-Z]{1,5}\.?\s+\d+[A-Z]?))\s+TAHUN\s+(\d{4})", re.IGNORECASE
)
NOMOR_TAHUN_ROMAN_RE = re.compile(
    _NOMOR_WORD + r"\s+(?-i:([IVXLCDM]+))\s+TAHUN\s+(\d{4})", re.IGNORECASE
)
# "Nomor 7 Prp. Tahun 1960"; the qualifiers of emergency and presidential laws also stand without a dot.
_NOMOR_TAHUN_QUALIFIER = r"(?:\s+(?:[A-Za-z]{2,4}\.|(?:pnps|prp|drt)\b))?"
# OCR glues the header's words together ("NOMOR 42TAHUN2022").
NOMOR_TAHUN_RE = re.compile(
    _NOMOR_WORD + r"\s*(\d+)" + _NOMOR_TAHUN_QUALIFIER + r"\s*TAHUN\s*(\d{4})(?!\d)", re.IGNORECASE
)
# Older print writes the number word "Nomer", "Nomer." or "No." ("Undang-undang No. 14 Tahun 1969").
NUMBER_WORD = r"(?:Nom[oe]r\.?|No\.)"
# A citation's number and year, the number word in any of its spellings; a header's own number is read
# from its standard form, since a masthead above it prints "No." for the gazette's number.
CITED_NOMOR_TAHUN_RE = re.compile(
    NUMBER_WORD + r"\s*(\d+)" + _NOMOR_TAHUN_QUALIFIER + r"\s*TAHUN\s*(\d{4})(?!\d)", re.IGNORECASE
)
YEAR_RE = re.compile(r"\b(20\d{2}|19\d{2})\b")
LEGISLATION_TYPE_FROM_NUMBER_RE = re.compile(r"/([A-Z]+)\.", re.IGNORECASE)
STATE_GAZETTE_CONTEXT_RE = re.compile(
    r"(LEMBARAN\s+NEGARA|TAMBAHAN\s+LEMBARAN\s+NEGARA)", re.IGNORECASE
)
STATE_GAZETTE_DECLARATION_RE = re.compile(
    r"LEMBARAN\s*NEGARA\s*REPUBLIK\s*INDONESIA\s*TAHUN\s*[0-9]{4}\s*NOMOR\s*[0-9]+\b"
    r"|TAMBAHAN\s*LEMBARAN\s*NEGARA\s*REPUBLIK\s*INDONESIA\s*NOMOR\s*[0-9]+\b"
)
COURT_CONTEXT_RE = re.compile(r"\b(Putusan|Mahkamah)\b", re.IGNORECASE)

# --- Legal bases ---------------------------------------------------------------

LEGAL_BASIS_BLOCK_RE = re.compile(r"(?i)Mengingat\s*:\s*((?:(?!MEMUTUSKAN)[\s\S])+)")
LEGAL_BASIS_ITEM_SPLIT_RE = re.compile(r"(?m)(?=^\d+\.\s)")

# --- Cited regulations and revocation scopes ----------------------------------

# "Undang-" often ends a line, with "Undang" starting the next.
_CITED_REGULATION_TYPE = r"(?:Peraturan|Undang-\s*Undang|Keputusan|Instruksi|Surat\s+Edaran|Ketetapan)"
_CITED_REGULATION_NUMBER = r"(?:[A-Z]+[-.])?\d+(?:\s*/\s*" + _NUMBER_SEGMENT + ")*"
REGULATION_CITATION_RE = re.compile(
    r"\b(?P<type>"
    + _CITED_REGULATION_TYPE
    + r"[\w\s-]{0,120}?)\s+"
    + NUMBER_WORD
    + r"\s*(?P<number>"
    + _CITED_REGULATION_NUMBER
    + ")"
    + _NOMOR_TAHUN_QUALIFIER
    + r"(?:\s+Tahun\s+(?P<year>\d{4}))?",
    re.IGNORECASE,
)
# A word of every revocation formula, as written (lower case, ASCII). Without "dicabut" the
# formula ends its clause or goes on with "lagi": "dinyatakan tidak berlaku untuk" only limits a scope.
REVOCATION_INDICATOR_ANCHOR = "dinyatakan"
REVOCATION_INDICATOR_RE = re.compile(
    r"dicabut\s+dan\s+"
    + REVOCATION_INDICATOR_ANCHOR
    + r"\s+tidak\s+berlaku|"
    + REVOCATION_INDICATOR_ANCHOR
    + r"\s+tidak\s+berlaku(?:\s+lagi\b|(?=\s*(?:[.;,:]|$)))",
    re.IGNORECASE,
)
# Regulations a clause keeps in force; a revocation clause never reaches back past one.
KEPT_IN_FORCE_RE = re.compile(r"\b(?:masih\s+tetap|masih|tetap)\s+berlaku\b", re.IGNORECASE)
_REVOCATION_ITEM_OPENER = (
    "(?:" + _CITED_REGULATION_TYPE + "|Paragraf|Subparagraf|Lampiran|Bab|Bagian|Pasal)"
)
# An item starts a line, or follows the colon or semicolon that ends the text before it ("; dan d.").
_REVOCATION_ITEM_START = r"(?m)(?:^[ \t]*|(?<=[:;])\s*(?:(?:dan|atau)\s+)?)"
REVOCATION_ITEM_SPLIT_RE = re.compile(
    _REVOCATION_ITEM_START + r"([a-z]+)[.)]\s+" + _REVOCATION_ITEM_OPENER + r"\b", re.IGNORECASE
)
# Revocation lists numbered "1.", "2." are split as the lettered ones are.
REVOCATION_NUMBERED_ITEM_SPLIT_RE = re.compile(
    _REVOCATION_ITEM_START + r"(\d+)[.)]\s+" + _REVOCATION_ITEM_OPENER + r"\b", re.IGNORECASE
)
_REVOCATION_SCOPE_UNIT_CORE = (
    r"(?:Pasal\s+(?P<pasal_num>\d+[A-Z]?|[IVXLCDM]+)|ayat\s*\(\s*\d+\s*\)|huruf\s+[A-Za-z]{1,3}"
    r"|angka\s+(?:\d+|[IVXLCDM]+)"
    r"|(?P<scope_anchor>Subbagian|Subparagraf|Bagian|Bab|Paragraf|Lampiran)"
    r"(?:\s+(?:Ke\w+|[IVXLCDM]+|\d+))?)"
)
REVOCATION_SCOPE_UNIT_RE = re.compile(_REVOCATION_SCOPE_UNIT_CORE + "$", re.IGNORECASE)
REVOCATION_SCOPE_UNIT_LEADING_RE = re.compile(_REVOCATION_SCOPE_UNIT_CORE, re.IGNORECASE)
REVOCATION_SCOPE_CONNECTOR_RE = re.compile(
    r"(?:sampai\s+dengan|dan\s*/\s*atau|serta|\bdan\b|,|;)$", re.IGNORECASE
)
REVOCATION_ARBITRARY_SCOPE_RE = re.compile(
    r"Pasal\s+(?:\d+[A-Z]?|[IVXLCDM]+)\b.*\bsepanjang\b|,\s*sepanjang\b", re.IGNORECASE
)
# "ketentuan mengenai X dalam" before a citation names provisions of it, not the whole regulation.
REVOCATION_SUBJECT_SCOPE_RE = re.compile(r"\bketentuan\s+mengenai\b[^;]*\bdalam$", re.IGNORECASE)
# An article, a range of them or a chapter inside a citation's type phrase ("Undang-Undang ini Pasal 27
# Undang-Undang Nomor ...") scopes the citation to that provision.
REVOCATION_TYPE_PHRASE_SCOPE_RE = re.compile(
    r"\b(?:Pasal\s+(?:\d+[A-Z]?|[IVXLCDM]+)|Bab\s+(?:[IVXLCDM]+|\d+))\b", re.IGNORECASE
)
# A revocation verb that ends in a colon announces the list of what it revokes.
REVOCATION_LIST_OPENER_RE = re.compile(r"\s*:")
# The list ends with the sentence: a full stop at the end of a line or of the text ("No." and
# "Stbl." before a line break abbreviate, they end nothing).
REVOCATION_LIST_END_RE = re.compile(r"(?<!\bNo)(?<!\bStbl)\.[ \t]*(?:\n|$)", re.IGNORECASE)

# --- Amended regulations in the body of an amending regulation -----------------

# The first word of each form of the declaration, as written (lower case, ASCII).
AMENDMENT_OPENER_ANCHOR = "beberapa"
AMENDMENT_VERB_ANCHOR = "mengubah"
AMENDMENT_DECLARATION_RE = re.compile(
    r"(?P<opener>"
    + AMENDMENT_OPENER_ANCHOR
    + r"\s+ketentuan\s+dalam)|(?P<verb>(?m:^)[ \t]*"
    + AMENDMENT_VERB_ANCHOR
    + r"\s+(?="
    + _CITED_REGULATION_TYPE
    + "))",
    re.IGNORECASE,
)
AMENDMENT_QUOTED_ITEM_RE = re.compile(r"(?m)^\s*\d+\.\s")
AMENDMENT_ROMAN_ARTICLE_BOUND_RE = re.compile("(?m)^" + ARTICLE_ROMAN_CORE + _ARTICLE_ROMAN_DOT + r"\s*$")

# --- Dates ------------------------------------------------------------------------


# Words that every match of a date pattern holds, as written (lower case, ASCII): a text without
# them holds no match, and a search only needs to look around where they stand.
# "tanggal" in print, "tanggat" as typed once.
PLACE_AND_DATE_ANCHOR = "tangga"
EFFECTIVE_DATE_ANCHOR = "berlaku"


# Day, month name or month number, year: "24  Agustus 2012", "30-12-2025", "30/12/2025"; print can glue
# the year to the month ("26 Desember1974").
_CLAUSE_DATE = r"(\d{1,2})(?:\s+([^\W\d_]+)\s*|[-/.](\d{1,2})[-/.])(\d{4})"


# The place of a place-and-date clause is a few words: bounded, a line of verbs without a date
# costs each verb this much, not the rest of the line.
_PLACE_MAX_LENGTH = 200


def _place_and_date_source(verb: str) -> str:
    # The verb starts a line or a sentence, or, capitalised, follows other text of its block
    # ("... SUSILO BAMBANG YUDHOYONO Diundangkan di Jakarta") or the full stop of the last article
    # ("... pada hari diundangkan.Disahkan di Jakarta"). Print can glue the day to
    # "tanggal" ("pada tanggal28 Juni 2002"), and a form sets a colon after "di" and "tanggal"
    # ("Ditetapkan di : JAKARTA", "Pada tanggal : 20 SEPTEMBER 2007"), in a column of its own
    # where the layout gives each a line ("Ditetapkan di\n: JAKARTA").
    # A printed text can leave the place blank ("Disahkan di       pada tanggal 30 April 2008") or leave out
    # "di" and the place ("Diundangkan\npada tanggal 5 Mei 2005"); print can split the verb after its prefix
    # ("Di sahkan di Jakarta") and set a comma after "tanggal" ("pada tanggal, 18 Nopember 2005").
    return (
        r"(?m)(?:^|[.;][ \t]+|[ \t.;](?=(?-i:[A-Z])))[ \t]*Di[ \t]?"
        + verb
        + r"(?:[ \t]+di[ \t]*+(?:\n[ \t]*+)?(?::[ \t]*+)?(?<=[\s:])(?!dalam\b)[^\r\n]{0,%d}?|(?=\s)[ \t]*+)"
        r"(?:\r?\n[ \t]*){0,2}pada\s+" % _PLACE_MAX_LENGTH
        + PLACE_AND_DATE_ANCHOR
        + r"[lt]\s*+(?:[:,]\s*+)?"
        + _CLAUSE_DATE
    )


# The verbs after their prefix "Di".
DITETAPKAN_RE = re.compile(_place_and_date_source("tetapkan"), re.IGNORECASE)
# "Disyahkan" and "Diumumkan" are the older words for signing and promulgation.
DISAHKAN_RE = re.compile(_place_and_date_source("sy?ahkan"), re.IGNORECASE)
DIUNDANGKAN_RE = re.compile(_place_and_date_source("(?:undangkan|umumkan)"), re.IGNORECASE)
ISSUANCE_RE = re.compile(_place_and_date_source("keluarkan"), re.IGNORECASE)
# Layout breaks the clause across lines and pads it with spaces: every gap is any white space.
# "sejak ditetapkan", "sejak tanggal diundangkan" and "pada saat diundangkan" name the day as
# "pada tanggal" does.
EFFECTIVE_DATE_RE = re.compile(
    r"(?:mulai|ini)\s+" + EFFECTIVE_DATE_ANCHOR + r"\s+(?:pada\s+(?:tanggal\s*|saat\s+)|sejak(?:\s+tanggal)?\s+)"
    r"(?:" + _CLAUSE_DATE + r"|(diundangkan)|(ditetapkan|dikeluarkan))",
    re.IGNORECASE,
)
# Position of the "ditetapkan"/"dikeluarkan" group among the six groups of one match.
EFFECTIVE_DATE_ESTABLISHED_INDEX = 5

# --- Intra-regulation citations and clause markers ---------------------------------

CLAUSE_SPLIT_RE = re.compile(r"(?m)^(\(\d+[a-z]?\))\s*")
CITATION_ARTICLE_CLAUSE_RE = re.compile(
    r"\bPasal\s+(\d+[A-Z]?)\s+ayat\s+\((\d+[a-z]?)\)", re.IGNORECASE
)
CITATION_ARTICLE_RE = re.compile(r"\bPasal\s+(\d+[A-Z]?)(?!\s+ayat\b)", re.IGNORECASE)
CITATION_CLAUSE_ONLY_RE = re.compile(r"\bayat\s+\((\d+[a-z]?)\)", re.IGNORECASE)
CITATION_COORDINATED_CLAUSE_RE = re.compile(
    r"(?:dan|,|atau|serta)\s+ayat\s+\((\d+[a-z]?)\)", re.IGNORECASE
)
ARTICLE_KEYWORD_RE = re.compile(r"\bPasal\b", re.IGNORECASE)
CITATION_TAX_TERM_PREFIX_RE = re.compile(r"\b(?:PPh|Pajak\s+Penghasilan)\s+$", re.IGNORECASE)

# --- Months --------------------------------------------------------------------------

MONTH_ID: dict[str, int] = {
    "januari": 1,
    "februari": 2,
    "maret": 3,
    "april": 4,
    "mei": 5,
    "juni": 6,
    "juli": 7,
    "agustus": 8,
    "september": 9,
    "oktober": 10,
    "november": 11,
    "desember": 12,
}
# Spellings before the 1972 reform and common later variants, read as the months they name.
MONTH_ID_OLD_SPELLINGS: dict[str, int] = {
    "djanuari": 1,
    "pebruari": 2,
    "djuni": 6,
    "djuli": 7,
    "nopember": 11,
}
