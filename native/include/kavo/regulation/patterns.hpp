#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/text/pattern.hpp"

namespace kavo::regulation {

// A pattern as the vocabulary writes it: Python re source and flags.
struct PatternSource {
  std::u32string source;
  std::uint32_t flags = 0;
};
using PatternSources = std::map<std::string, PatternSource, std::less<>>;

// The vocabulary patterns the engine runs, compiled once. The sources come
// from the Python vocabulary, so each pattern is written in one place only.
struct Patterns {
  using Ptr = std::unique_ptr<const text::Pattern>;

  // Throws std::invalid_argument naming the first pattern `sources` lacks.
  explicit Patterns(const PatternSources& sources);

  // The vocabulary names of every pattern the engine reads.
  static std::vector<std::string_view> names();

  // Page boilerplate and running furniture.
  Ptr leading_page_number, page_sk_stamp, image_placeholder_element, page_furniture_excluded,
      page_furniture_digit_run;
  // Tests that run on every element and ask whether any of several patterns
  // matches: one alternation built from their sources, so one match call.
  Ptr any_page_boilerplate;      // the five page boilerplate kinds
  Ptr any_enactment_tail_start;  // the enactment block or the gazette header
  Ptr any_list_body_end;         // those, a memorandum's closing or a distribution list
  // Articles and section starts.
  Ptr article_header, article_header_lead, article_header_prefix, article_split, article_roman,
      article_inline_heading, inner_structural_heading, article_structural_trailing, explanation,
      explanation_amendment_item, explanation_number, explanation_number_prefix;
  // Where the title of a heading inside a line ends: the next article heading.
  Ptr article_heading_ahead;
  // A page number or stray glyph before a text's opening heading.
  Ptr heading_lead_noise;
  // The elucidation's heading inside a block.
  Ptr explanation_inline_heading;
  Ptr article_by_article;  // the elucidation's "PASAL DEMI PASAL"
  // Annex headings.
  Ptr annex_heading, annex_reference_heading, annex_bare_heading_line, annex_salinan_only, annex_loose_heading;
  // Lists of circular letters, decisions and instructions.
  Ptr official_memorandum_point_header, official_memorandum_inline_sub_point_split, decision_clause_header,
      instruction_header, preamble_list;
  // Amendment directives and groups.
  Ptr amendment_item, amendment_directive_lead, amendment_operation, tetap_only_item, elucidation_change_item,
      target_article,
      group_insert_kind, directive_group_subject, amendment_container_lead, amendment_container_citation,
      amendment_container_tail, chapter, part, paragraph, subparagraph, amendment_group_subject,
      amendment_group_subject_unnumbered, amendment_group_locative;
};

// The index of a named group; throws std::invalid_argument when the pattern lacks it.
std::size_t group_index(const text::Pattern& pattern, std::u32string_view name);

}  // namespace kavo::regulation
