/*
 * Builds one regulation engine that every caller in a program shares. Two functions return plain
 * data by value, a table of named regular expressions with their flags and a table of Indonesian
 * number words, and the accessor passes both to the engine constructor on its first call. Later
 * calls skip that work and return the same const object. The two tables depend on each other: the
 * number words spelled out inside the heading patterns are the ones the word table gives values
 * to, so a change to one side usually needs the same change on the other.
 */
#pragma once

// The regulation vocabulary's pattern sources, as the Python side hands them
// to the engine; a pytest keeps this table equal to the vocabulary.

#include "kavo/regulation/engine.hpp"
#include "kavo/text/translate.hpp"

namespace kavo::regulation::fixture {

// Each entry is a name, a UTF-32 pattern source and a flag set, where 0 means case-sensitive and
// several flags are joined with a bitwise or. The article-number piece repeated in many entries
// accepts 12, 12A, 12-a and 12 A. A letter after a space counts only when no word character
// follows, so "Pasal 12 Ketentuan" yields 12 and not "12 K". The (?-i:...) part keeps that spaced
// letter upper case even under kIgnoreCase, while the plain [A-Z] there also takes 12a. Copies of
// this piece must be edited together or the patterns will disagree on the same heading.
inline PatternSources vocabulary_patterns() {
  using text::kDotAll;
  using text::kIgnoreCase;
  using text::kMultiline;
  return {
      {"PAGE_NUMBER_BOILERPLATE_RE", {UR"([-–—−]\s*\d+\s*[-–—−])", 0}},
      {"PRESIDENTIAL_MASTHEAD_BOILERPLATE_RE", {UR"(PRESIDEN\s+REPUBLIK\s+INDONESIA(?:\s+[-–—−]\s*\d+\s*[-–—−])?)", 0}},
      {"SCANNER_WATERMARK_BOILERPLATE_RE", {UR"((?:Scanned|Digitised|Digitized|Dipindai)\s+(?:by|with|using|dengan|oleh)\s+[a-z][\w.\- ]{0,24})", kIgnoreCase}},
      {"SK_NUMBER_BOILERPLATE_RE", {UR"(SK ?No\.? ?\d+ ?[A-Z]?\.?)", kIgnoreCase}},
      {"NEXT_PAGE_PREVIEW_BOILERPLATE_RE", {UR"((?:\(\d+[a-z]?(?:\) ?| )|(?:\d+\.|[IVXLCDM]+\.|[A-Za-z]\.) ?)?(?:[^\W\d_][\w/-]*|(?:Rp ?)?\d+(?:[.,]\d+)*(?: \([^\W\d_]+(?: [^\W\d_]+){0,3}\))?)(?: [^\W_][\w/-]*| ?\(\d+[a-z]?\)?)? ?:? ?(?:\. ?\. ?\.|…)(?: ?[.…])*)", 0}},
      {"LEADING_PAGE_NUMBER_RE", {UR"(^[-–—−]\s*\d+\s*[-–—−]\s*)", 0}},
      {"PAGE_SK_STAMP_RE", {UR"(^SK\s+No\s+\d+\s+A$)", kIgnoreCase}},
      {"IMAGE_PLACEHOLDER_ELEMENT_RE", {UR"(^\[image_[^\]]+\]$)", 0}},
      {"PAGE_FURNITURE_EXCLUDED_RE", {UR"(^(?:SALINAN\s+)?(?:LAMPIRAN|PENJELASAN|BAB|Pasal|Bagian|Paragraf|Subparagraf|Angka|Ayat|Huruf)\b)", kIgnoreCase}},
      {"PAGE_FURNITURE_DIGIT_RUN_RE", {UR"(\d+)", 0}},
      {"ARTICLE_HEADER_RE", {UR"(^Pasal\s*(\d+(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?)$)", 0}},
      {"ARTICLE_HEADER_LEAD_RE", {UR"(^Pasal\s*(\d+(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?)\b)", 0}},
      {"ARTICLE_HEADER_PREFIX_RE", {UR"(^(?:Pasal|PASAL)\s*(\d+(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?)\b(?:[ \t]?\.(?=\s*$|\s+[^\s.…,;a-z])|(?!\s+(?:ayat|huruf|angka)\b|[.;,…]|\s+[.;,…]|\s+\.{2,}|\s+(?![a-z][.)]\s|butir\b|cukup\s+jelas\b)[a-z])))", 0}},
      {"ARTICLE_SPLIT_RE", {UR"((?m)(?=^(?:Pasal|PASAL)\s+\d+(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?(?!\s+ayat)\b))", kMultiline}},
      {"ARTICLE_ROMAN_RE", {UR"(^(?:Pasal|PASAL)\s+([IVXLCDM]+|Tunggal|TUNGGAL)(?:[ \t]?\.)?$)", 0}},
      {"ARTICLE_INLINE_HEADING_RE", {UR"((?:[.;\u2026][\"\u201d]?|\b(?i:cukup\s+jelas)|\bPASAL\s+DEMI\s+PASAL|[-\u2013\u2014\u2212]\s*\d+\s*[-\u2013\u2014\u2212]|(?<=[A-Z]{2})(?=\s+(?:BAB|Bagian|BAGIAN|Paragraf|Subparagraf)\b))\s+(?P<heading>(?:Pasal|PASAL)\s+(?P<number>\d+(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?|[IVXLCDMl][IVXLCDMlivx]*)\b(?:[ \t]?\.(?=\s*$|\s+[^\s.…,;a-z])|(?!\s+(?:ayat|huruf|angka)\b|[.;,…]|\s+[.;,…]|\s+\.{2,}|\s+(?![a-z][.)]\s|butir\b|cukup\s+jelas\b)[a-z]))|(?P<structural>BAB\s+[IVXLCDM]+|(?:Bagian|BAGIAN)\s+(?i:(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*)))|Paragraf\s+\d+|Subparagraf)\b))", 0}},
      {"INNER_STRUCTURAL_HEADING_RE", {UR"(\s(?P<heading>(?:Bagian|BAGIAN)\s+(?i:(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*)))|Paragraf\s+\d+|Subparagraf)\b)", 0}},
      {"ARTICLE_STRUCTURAL_TRAILING_RE", {UR"((?P<title>(?:BAB\s+[IVXLCDM]+(?-i:[A-Z])?|Bagian\s+(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*))(?:\s+(?-i:[A-Z]))?|Subparagraf(?:\s+(?-i:[A-Z]))?|Paragraf\s+\d+(?-i:[A-Z])?)(?P<title_body>(?:\s.*?\S)?))\s+(?P<pasal>Pasal[ \t]+\d+(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?))", kIgnoreCase | kDotAll}},
      {"ARTICLE_HEADING_AHEAD_RE", {UR"(\s+(?P<pasal>Pasal[ \t]+[0-9]+(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?))", kIgnoreCase}},
      {"HEADING_LEAD_NOISE_RE", {UR"(^(?:[-–—−]\s*\d+\s*[-–—−]|[^\w\s(\"“'])\s*)", 0}},
      {"EXPLANATION_INLINE_HEADING_RE", {UR"(\b(?:MEMORI(?:\s*[-\u2010-\u2015]\s*|\s+))?(?:PENDJELASAN|(?:PENJELASAN|P\s+E\s+N\s+J\s+E\s+L\s+A\s+S\s+A\s+N))(?:\s+(?:ATAS|MENGENAI|UNDANG[\s-]*UNDANG|PERATURAN)\b|[ \t]*(?=\n|$)))", 0}},
      {"PASAL_DEMI_PASAL_RE", {UR"(PASAL\s+DEMI\s+PASAL)", kIgnoreCase}},
      {"ENACTMENT_START_RE", {UR"(^(Agar\s+(?:supaya\s+)?setiap\s+orang\s+(?:dapat\s+)?mengetahuinya|Ditetapkan\s+di|Dikeluarkan\s+di|Diundangkan\s+di))", kIgnoreCase}},
      {"GAZETTE_HEADER_START_RE", {UR"(^LEMBARAN\s+NEGARA)", 0}},
      {"EXPLANATION_RE", {UR"(^(?:MEMORI(?:\s*[-\u2010-\u2015]\s*|\s+))?(?:PENDJELASAN|(?:PENJELASAN|P\s+E\s+N\s+J\s+E\s+L\s+A\s+S\s+A\s+N))\b)", 0}},
      {"EXPLANATION_AMENDMENT_ITEM_RE", {UR"(^Pasal\s+([IVXLCDM]+)\s+Angka\s+(\d+)$)", kIgnoreCase}},
      {"EXPLANATION_NUMBER_RE", {UR"(^Angka\s+(\d+)[\s.]*$)", 0}},
      {"EXPLANATION_NUMBER_PREFIX_RE", {UR"(^Angka\s+(\d+)[\s.]*([^\s.].*)$)", kDotAll}},
      {"ANNEX_HEADING_RE", {UR"(^(?:SALINAN\s+)?(?:LAMPIRAN|L\s+A\s+M\s+P\s+I\s+R\s+A\s+N)(?:\s+(?P<number>(?:[IVXLCDM]+|\d+)(?:\.[A-Za-z0-9]+)?)\b)?\s*$)", kIgnoreCase}},
      {"ANNEX_REFERENCE_HEADING_RE", {UR"(^(?:SALINAN\s+)?(?:LAMPIRAN|L\s+A\s+M\s+P\s+I\s+R\s+A\s+N)(?:\s+(?P<number>(?:[IVXLCDM]+|\d+)(?:\.[A-Za-z0-9]+)?)\b)?\s+(?:PERATURAN|UNDANG-UNDANG|KEPUTUSAN|INSTRUKSI|SURAT\s+EDARAN|KETETAPAN)\b.*\bNOMOR\b)", kIgnoreCase | kDotAll}},
      {"ANNEX_BARE_HEADING_LINE_RE", {UR"(^(?:SALINAN\s+)?(?:LAMPIRAN|L\s+A\s+M\s+P\s+I\s+R\s+A\s+N)(?:\s+(?P<number>(?:[IVXLCDM]+|\d+)(?:\.[A-Za-z0-9]+)?)\b)?\s*$)", 0}},
      {"ANNEX_SALINAN_ONLY_RE", {UR"(^SALINAN\s*$)", kIgnoreCase}},
      {"ANNEX_LOOSE_HEADING_RE", {UR"(^(?:SALINAN\s+)?(?:LAMPIRAN|L\s+A\s+M\s+P\s+I\s+R\s+A\s+N)\b(?>(?:\s+(?P<number>(?:[IVXLCDM]+|\d+)(?:\.[A-Za-z0-9]+)?)\b)?)(?!\s+(?:INI|YANG|SEBAGAIMANA|MERUPAKAN)\b)(?!$))", kIgnoreCase}},
      {"OFFICIAL_MEMORANDUM_POINT_HEADER_RE", {UR"(^(\d+)\.\s)", 0}},
      {"OFFICIAL_MEMORANDUM_INLINE_SUB_POINT_SPLIT_RE", {UR"(;\s*(?:dan|atau)\s+(?=(?:[a-z]+[.)]|\d+\))\s))", kIgnoreCase}},
      {"OFFICIAL_MEMORANDUM_CLOSING_RE", {UR"(^Demikian\b)", kIgnoreCase}},
      {"DECISION_CLAUSE_HEADER_RE", {UR"(^(?:Menetapkan\s*:\s*)?(?P<clause_number>(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*)))(?:\s*:.*)?$)", kIgnoreCase | kDotAll}},
      {"INSTRUCTION_HEADER_RE", {UR"(^(?:UNTUK\s+)?(?P<instruction_number>(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*)))(?:\s*:.*)?$)", kIgnoreCase | kDotAll}},
      {"DISTRIBUTION_LIST_RE", {UR"(^Tembusan\b)", kIgnoreCase}},
      {"PREAMBLE_LIST_RE", {UR"(^(?:Kepada(?:\s+Yth\.?)?|Yth\.|Mengingat)\s*:?\s*(?=\d+\.\s|$))", kIgnoreCase}},
      {"AMENDMENT_ITEM_RE", {UR"(^(\d+)\.)", 0}},
      {"AMENDMENT_DIRECTIVE_LEAD_RE", {UR"(^\d+\.[\s.]*(?:Ketentuan|Pasal|Bagian|BAB|Bab|Paragraf|Di\s*antara|Setelah|Judul|Penjelasan|Lampiran|Pada\s+(?=Pasal\b|BAB\b|Bab\b|Bagian\b|Paragraf\b|Penjelasan\b|Lampiran\b))\b)", 0}},
      {"AMENDMENT_OPERATION_RE", {UR"(\b(diubah|disisipkan|disisipi|ditambahkan|ditambah|dihapus)\b)", kIgnoreCase}},
      {"TETAP_ONLY_ITEM_RE", {UR"(^(\d+)\.[^.]*\btetap\b)", kIgnoreCase}},
      {"ELUCIDATION_CHANGE_ITEM_RE", {UR"(^(\d+)\.[^.]*\btetap\s+dengan\s+perubahan\s+penjelasan\b)", kIgnoreCase}},
      {"TARGET_ARTICLE_RE", {UR"(\bPasal\s+(\d+[A-Z]?)\b)", 0}},
      {"GROUP_INSERT_KIND_RE", {UR"(^\s*\d+\s*(?:\([^)]*\)\s*)?(?:Bagian|BAB|Paragraf)\b)", kIgnoreCase}},
      {"DIRECTIVE_GROUP_SUBJECT_RE", {UR"(^\s*(?:\d+\.\s*)?(?:Ketentuan\s+)?(?:Bagian|BAB|Bab|Paragraf|Judul)\b)", 0}},
      {"AMENDMENT_CONTAINER_LEAD_RE", {UR"(^(?:Pasal|Bagian|BAB|Bab|Paragraf|Di\s*antara|Setelah|Judul|Penjelasan|Lampiran)\b|\b(?:Beberapa\s+ketentuan|Ketentuan)\b)", kIgnoreCase}},
      {"AMENDMENT_CONTAINER_CITATION_RE", {UR"((?:Undang\s*-\s*Undang|Peraturan|Instruksi|Keputusan)[^:]*?Nomor\s+\S+\s+Tahun\s+\d{4})", kIgnoreCase}},
      {"AMENDMENT_CONTAINER_TAIL_RE", {UR"(\b(?:diubah|dihapus|disisipkan|disisipi|ditambahkan|ditambah)\b(?:[^:]*?\bsebagai\s+berikut\b)?\s*:\s*$)", kIgnoreCase}},
      {"CHAPTER_RE", {UR"(^BAB\s+([IVXLCDM]+)\.?(?:\s+(.+))?)", 0}},
      {"PART_RE", {UR"(^Bagian\s+(?P<part_number>(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*)))(?:\s+(?!(?-i:[a-z]))(?P<title>.+))?$)", kIgnoreCase}},
      {"PARAGRAPH_RE", {UR"(^Paragraf\s+(\d+)(?:\s+(\S.*))?$)", 0}},
      {"SUBPARAGRAPH_RE", {UR"(^Subparagraf\s+(\d+)(?:\s+(\S.*))?$)", 0}},
      {"AMENDMENT_GROUP_SUBJECT_RE", {UR"(^\d+\.[\s.]*Judul\s+(?:BAB\s+(?P<chapter>[IVXLCDM]+)|Bagian\s+(?P<part>(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*)))|Subparagraf\s+(?P<subparagraph>\d+)|Paragraf\s+(?P<paragraph>\d+))\b)", kIgnoreCase}},
      {"AMENDMENT_GROUP_SUBJECT_UNNUMBERED_RE", {UR"(^Judul\s+(?:BAB\s+(?P<chapter>[IVXLCDM]+)|Bagian\s+(?P<part>(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*)))|Subparagraf\s+(?P<subparagraph>\d+)|Paragraf\s+(?P<paragraph>\d+))\b)", kIgnoreCase}},
      {"AMENDMENT_GROUP_LOCATIVE_RE", {UR"(\bdalam\s+(?:BAB\s+(?P<chapter>[IVXLCDM]+)|Bagian\s+(?P<part>(?:pertama|(?:ke)?(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)(?>(?:\s+(?:satu|dua|tiga|empat|lima|enam|tujuh|delapan|sembilan|sepuluh|sebelas|duabelas|tigabelas|empatbelas|limabelas|enambelas|tujuhbelas|delapanbelas|sembilanbelas|belas|puluh)\b)*)))|Subparagraf\s+(?P<subparagraph>\d+)|Paragraf\s+(?P<paragraph>\d+))\b)", kIgnoreCase}},
  };
}

// Supplies the values behind the words that the part, clause and instruction patterns capture.
// Indonesian forms an ordinal by putting "ke" before the cardinal, so "kedua" is "ke" plus "dua"
// and needs no entry of its own; "pertama", first, does not follow that rule and has a separate
// field. Compounds are written as several words: "dua puluh satu" is 2 tens plus 1, or 21, and
// "dua belas" is 2 plus 10, or 12. A word added here but not to the patterns is never captured by
// them, and one added only to the patterns has no value here.
inline NumberWords number_words() {
  // Designated initializers must follow the order in which NumberWords declares its fields, so
  // moving a line here can break the build. The keys are single lower-case words without the
  // ordinal prefix, although the case-insensitive patterns can also capture "KEDUA" or "Kedua".
  // Joined spellings such as "duabelas" are listed with their full value, 12, because they contain
  // no space at which to separate the unit from the teen word. "sepuluh" (10) and "sebelas" (11)
  // are listed for a similar reason: they fuse the one into the word instead of starting with
  // "satu".
  return NumberWords{
      .ordinal_prefix = U"ke",
      .tens_word = U"puluh",
      .teen_word = U"belas",
      .teen_value = 10,
      .first_ordinal_word = U"pertama",
      .values = {{U"satu", 1}, {U"dua", 2}, {U"tiga", 3}, {U"empat", 4}, {U"lima", 5}, {U"enam", 6},
                 {U"tujuh", 7}, {U"delapan", 8}, {U"sembilan", 9}, {U"sepuluh", 10}, {U"sebelas", 11},
                 {U"duabelas", 12}, {U"tigabelas", 13}, {U"empatbelas", 14}, {U"limabelas", 15},
                 {U"enambelas", 16}, {U"tujuhbelas", 17}, {U"delapanbelas", 18}, {U"sembilanbelas", 19}},
  };
}

// Gives tests a const reference, so they can share the engine without copying it or building the
// whole pattern table again. Because the function is inline with external linkage, its static
// object is the same one in every source file of the program that includes this header. The
// reference stays valid until static objects are destroyed at exit, so destructors of other static
// objects should not count on it. A test that needs different settings has to construct its own
// Engine, which it can do from the same two table functions.
inline const Engine& engine() {
  // Initialization runs once, on the first call, and the language makes concurrent first callers
  // wait for it to finish. If the constructor throws, for example over a bad table entry, the
  // object does not count as initialized and the next call tries again, so one faulty entry can
  // fail each test that asks for the engine. Both settings objects are built with empty braces and
  // so take their default values. All four arguments are temporaries that end with this statement,
  // so the engine has to own whatever it keeps from them.
  static const Engine instance(vocabulary_patterns(), number_words(), FurnitureSettings{}, ListRunSettings{});
  return instance;
}

}  // namespace kavo::regulation::fixture
