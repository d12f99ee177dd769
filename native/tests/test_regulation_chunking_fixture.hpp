/*
 * Gives the chunking tests one shared engine, built from a fixed table that maps pattern names to
 * sources and flags.
 */
#pragma once

// The chunking engine's pattern sources, as the Python side hands them to the
// engine; a pytest keeps this table equal to those sources.

#include "kavo/regulation/chunking/engine.hpp"
#include "kavo/text/translate.hpp"

namespace kavo::regulation::chunking::fixture {

// The citation patterns divide the work: one takes an article with its clause, others an article
// or a clause alone. The tax prefix ends in $, so it is meant for the text before a citation, such
// as "PPh " before "Pasal 21".
inline PatternSources chunking_patterns() {
  using text::kIgnoreCase;
  using text::kMultiline;
  return {
      {"ROMAN_ARTICLE_NUMBER_RE", {UR"(^[IVXLCDM]+$)", 0}},
      {"INSERT_SECTION_HEADER_RES", {UR"((?:^Bagian\s+(?:Ke\w+|Pertama)\b)|(?:^BAB\s+[IVXLCDM]+[A-Z]?\b)|(?:^Paragraf\s+\d+[A-Z]?\b))", 0}},
      {"CLAUSE_SPLIT_RE", {UR"((?m)^(\(\d+[a-z]?\))\s*)", kMultiline}},
      {"CLOSING_START_RE", {UR"(^Agar\s+(?:supaya\s+)?setiap\s+orang\s+(?:dapat\s+)?mengetahuinya)", kIgnoreCase}},
      {"CITATION_ARTICLE_CLAUSE_RE", {UR"(\bPasal\s+(\d+[A-Z]?)\s+ayat\s+\((\d+[a-z]?)\))", kIgnoreCase}},
      {"CITATION_ARTICLE_RE", {UR"(\bPasal\s+(\d+[A-Z]?)(?!\s+ayat\b))", kIgnoreCase}},
      {"CITATION_CLAUSE_ONLY_RE", {UR"(\bayat\s+\((\d+[a-z]?)\))", kIgnoreCase}},
      {"CITATION_COORDINATED_CLAUSE_RE", {UR"((?:dan|,|atau|serta)\s+ayat\s+\((\d+[a-z]?)\))", kIgnoreCase}},
      {"ARTICLE_KEYWORD_RE", {UR"(\bPasal\b)", kIgnoreCase}},
      {"CITATION_TAX_TERM_PREFIX_RE", {UR"(\b(?:PPh|Pajak\s+Penghasilan)\s+$)", kIgnoreCase}},
  };
}

// Built on the first call and then reused, so the patterns are compiled once. As the function is
// inline, all files that include it share the instance.
inline const ChunkingEngine& engine() {
  static const ChunkingEngine instance(chunking_patterns());
  return instance;
}

}  // namespace kavo::regulation::chunking::fixture
