/*
 * Supplies the routing tests with one corruption checker built from a table of named regular
 * expressions and a few settings. The table maps each name to its pattern and flags, and checker()
 * passes it to the constructor on first use.
 */
#pragma once

// The corruption checker's pattern sources, as the Python side hands them to
// the engine; a pytest keeps this table equal to those sources.

#include "kavo/regulation/routing/corruption_checker.hpp"
#include "kavo/text/translate.hpp"

namespace kavo::regulation::routing::fixture {

inline PatternSources checker_patterns() {
  using text::kIgnoreCase;
  return {
      {"_GLUED_CHAPTER_RE", {UR"(^BAB([IVXLCDM]++)[ \t]*+(?:\n|$|(?<=[ \t])(?=[^a-z]*$)))", 0}},
      {"_LOOSE_CHAPTER_RE", {UR"(^BAB\s++(?!(?-i:[IVXLCDM]++)\s++(?-i:[a-z]))(\S(?>(?:[^\s.…]|[.…]++(?=[^\s.…]))*))[.…]*+(?!\S))", kIgnoreCase}},
      {"_INSERTED_CHAPTER_SUFFIX_RE", {UR"(^[IVXLCDM]+[A-Z]$)", 0}},
      {"_ARABIC_CHAPTER_RE", {UR"(^\d+$)", 0}},
      {"_LOOSE_PASAL_RE", {UR"(^Pasal\s*(\S+)$)", kIgnoreCase}},
      {"_ROMAN_TOKEN_RE", {UR"(^[IVXLCDM]+$)", kIgnoreCase}},
      {"_HAS_DIGIT_RE", {UR"(\d)", 0}},
      {"_IMPOSSIBLE_TITLE_CHARS_RE", {UR"([{}\[\]|~^<>*_\\]|(?<=[^\W_])["](?=[^\W_]))", 0}},
      {"_MIDWORD_PUNCT_RE", {UR"((?<=[A-Z])[A-Z](?!'S\b)[,.\"']{1,2}[A-Z]|[A-Z](?!'S\b)[,.\"']{1,2}[A-Z](?=[A-Z]))", 0}},
      {"_YEAR_LIKE_RE", {UR"(\b[12][0-9OIlLSBZ]{3}\b|(?<=(?i:NOMOR) )(?=[0-9OIlLSBZ]*\d)[0-9OIlLSBZ]+\b)", 0}},
      {"CHAPTER_RE", {UR"(^BAB\s+([IVXLCDM]+)\.?(?:\s+(.+))?)", 0}},
      {"ARTICLE_ROMAN_RE", {UR"(^(?:Pasal|PASAL)\s+([IVXLCDM]+|Tunggal|TUNGGAL)(?:[ \t]?\.)?$)", 0}},
      {"ARTICLE_HEADER_RE", {UR"(^Pasal\s*(\d+(?:[A-Z]|(?-i:-[A-Za-z]|[ \t][A-Z](?!\w)))?)$)", 0}},
      {"_MISREAD_PASAL_RE", {UR"((?m)^[ \t]*+((?:[^\W\d_]|[1|!]){5})([ \t]*+)([0-9]{1,4})(?![0-9A-Za-z]))", 0}},
  };
}

inline const CorruptionChecker& checker() {
  // Built once and shared as const. The order of the keywords matters, because near misses are
  // reported by index: 0 is PENJELASAN and 1 is MEMUTUSKAN.
  static const CorruptionChecker instance(checker_patterns(), CheckerSettings{{U"PENJELASAN", U"MEMUTUSKAN", U"PENDJELASAN"}, 0.85, 3, 15});
  return instance;
}

}  // namespace kavo::regulation::routing::fixture
