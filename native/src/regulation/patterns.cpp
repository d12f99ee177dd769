/*
 * Builds the engine's set of compiled patterns from sources and flags that the caller supplies by
 * name. One table ties a name to the member it fills, and a second list describes members that
 * join several named sources into a single alternation. The constructor walks both, and a missing
 * name stops construction with an exception. The list of required names is derived from the same
 * two tables, so it stays in step with what the constructor looks up.
 */
#include "kavo/regulation/patterns.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "kavo/text/translate.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

// Pairs the name to look up with a pointer to the member that receives the compiled pattern, so
// that one loop can fill them all.
struct Entry {
  std::string_view name;
  Patterns::Ptr Patterns::*member;
};

// A new single pattern needs a row here as well as its member: without the row the constructor
// leaves the member unset and names() does not report it. The lookup name need not resemble the
// member's, as PASAL_DEMI_PASAL_RE and article_by_article show.
constexpr Entry kEntries[] = {
    {"LEADING_PAGE_NUMBER_RE", &Patterns::leading_page_number},
    {"PAGE_SK_STAMP_RE", &Patterns::page_sk_stamp},
    {"IMAGE_PLACEHOLDER_ELEMENT_RE", &Patterns::image_placeholder_element},
    {"PAGE_FURNITURE_EXCLUDED_RE", &Patterns::page_furniture_excluded},
    {"PAGE_FURNITURE_DIGIT_RUN_RE", &Patterns::page_furniture_digit_run},
    {"ARTICLE_HEADER_RE", &Patterns::article_header},
    {"ARTICLE_HEADER_LEAD_RE", &Patterns::article_header_lead},
    {"ARTICLE_HEADER_PREFIX_RE", &Patterns::article_header_prefix},
    {"ARTICLE_SPLIT_RE", &Patterns::article_split},
    {"ARTICLE_ROMAN_RE", &Patterns::article_roman},
    {"ARTICLE_INLINE_HEADING_RE", &Patterns::article_inline_heading},
    {"INNER_STRUCTURAL_HEADING_RE", &Patterns::inner_structural_heading},
    {"ARTICLE_STRUCTURAL_TRAILING_RE", &Patterns::article_structural_trailing},
    {"ARTICLE_HEADING_AHEAD_RE", &Patterns::article_heading_ahead},
    {"HEADING_LEAD_NOISE_RE", &Patterns::heading_lead_noise},
    {"EXPLANATION_RE", &Patterns::explanation},
    {"EXPLANATION_INLINE_HEADING_RE", &Patterns::explanation_inline_heading},
    {"PASAL_DEMI_PASAL_RE", &Patterns::article_by_article},
    {"EXPLANATION_AMENDMENT_ITEM_RE", &Patterns::explanation_amendment_item},
    {"EXPLANATION_NUMBER_RE", &Patterns::explanation_number},
    {"EXPLANATION_NUMBER_PREFIX_RE", &Patterns::explanation_number_prefix},
    {"ANNEX_HEADING_RE", &Patterns::annex_heading},
    {"ANNEX_REFERENCE_HEADING_RE", &Patterns::annex_reference_heading},
    {"ANNEX_BARE_HEADING_LINE_RE", &Patterns::annex_bare_heading_line},
    {"ANNEX_SALINAN_ONLY_RE", &Patterns::annex_salinan_only},
    {"ANNEX_LOOSE_HEADING_RE", &Patterns::annex_loose_heading},
    {"OFFICIAL_MEMORANDUM_POINT_HEADER_RE", &Patterns::official_memorandum_point_header},
    {"OFFICIAL_MEMORANDUM_INLINE_SUB_POINT_SPLIT_RE", &Patterns::official_memorandum_inline_sub_point_split},
    {"DECISION_CLAUSE_HEADER_RE", &Patterns::decision_clause_header},
    {"INSTRUCTION_HEADER_RE", &Patterns::instruction_header},
    {"PREAMBLE_LIST_RE", &Patterns::preamble_list},
    {"AMENDMENT_ITEM_RE", &Patterns::amendment_item},
    {"AMENDMENT_DIRECTIVE_LEAD_RE", &Patterns::amendment_directive_lead},
    {"AMENDMENT_OPERATION_RE", &Patterns::amendment_operation},
    {"TETAP_ONLY_ITEM_RE", &Patterns::tetap_only_item},
    {"ELUCIDATION_CHANGE_ITEM_RE", &Patterns::elucidation_change_item},
    {"TARGET_ARTICLE_RE", &Patterns::target_article},
    {"GROUP_INSERT_KIND_RE", &Patterns::group_insert_kind},
    {"DIRECTIVE_GROUP_SUBJECT_RE", &Patterns::directive_group_subject},
    {"AMENDMENT_CONTAINER_LEAD_RE", &Patterns::amendment_container_lead},
    {"AMENDMENT_CONTAINER_CITATION_RE", &Patterns::amendment_container_citation},
    {"AMENDMENT_CONTAINER_TAIL_RE", &Patterns::amendment_container_tail},
    {"CHAPTER_RE", &Patterns::chapter},
    {"PART_RE", &Patterns::part},
    {"PARAGRAPH_RE", &Patterns::paragraph},
    {"SUBPARAGRAPH_RE", &Patterns::subparagraph},
    {"AMENDMENT_GROUP_SUBJECT_RE", &Patterns::amendment_group_subject},
    {"AMENDMENT_GROUP_SUBJECT_UNNUMBERED_RE", &Patterns::amendment_group_subject_unnumbered},
    {"AMENDMENT_GROUP_LOCATIVE_RE", &Patterns::amendment_group_locative},
};

// A member compiled from several sources, so that one match call tests them together. The names
// are joined in the order listed, which is also the order in which the branches are tried.
struct Alternation {
  Patterns::Ptr Patterns::*member;
  std::vector<std::string_view> names;
};

const std::vector<Alternation>& alternations() {
  // Built on the first call and kept for the life of the program; initialisation of a local static
  // is thread-safe. A name may appear in more than one list, as ENACTMENT_START_RE does.
  static const std::vector<Alternation> kAlternations{
      {&Patterns::any_page_boilerplate,
       {"PAGE_NUMBER_BOILERPLATE_RE", "PRESIDENTIAL_MASTHEAD_BOILERPLATE_RE", "SCANNER_WATERMARK_BOILERPLATE_RE",
        "SK_NUMBER_BOILERPLATE_RE", "NEXT_PAGE_PREVIEW_BOILERPLATE_RE"}},
      {&Patterns::any_enactment_tail_start, {"ENACTMENT_START_RE", "GAZETTE_HEADER_START_RE"}},
      {&Patterns::any_list_body_end,
       {"ENACTMENT_START_RE", "GAZETTE_HEADER_START_RE", "OFFICIAL_MEMORANDUM_CLOSING_RE", "DISTRIBUTION_LIST_RE"}},
  };
  return kAlternations;
}

// The source as a group that keeps its own flags inside a larger pattern.
std::u32string scoped_source(const PatternSource& pattern) {
  // Carries over these three flags and no others. A source `a.b` with ignore-case and dot-all
  // becomes `(?is:a.b)`, and one without flags becomes `(?:a.b)`.
  std::u32string flags;
  if (pattern.flags & text::kIgnoreCase) flags += U'i';
  if (pattern.flags & text::kMultiline) flags += U'm';
  if (pattern.flags & text::kDotAll) flags += U's';
  return U"(?" + flags + U":" + pattern.source + U")";
}

// The reference returned points into `sources`, so it is valid only as long as that map is left in
// place.
const PatternSource& source_of(const PatternSources& sources, std::string_view name) {
  const auto found = sources.find(name);
  if (found == sources.end()) {
    // Failing here names the absent pattern at construction, rather than leaving an empty member
    // to be found at the first match.
    throw std::invalid_argument("the regulation engine needs the pattern " + std::string(name) +
                                "; pass its source and flags from the regulation vocabulary");
  }
  return found->second;
}

// Two sources `x`, with ignore-case, and `y`, without flags, give `(?i:x)|(?:y)`. Capture groups
// are numbered across the whole result, so a group number known from a single source need not hold
// in the joined pattern.
std::u32string alternation_of(const PatternSources& sources, std::span<const std::string_view> names) {
  std::u32string alternation;
  for (const std::string_view name : names) {
    if (!alternation.empty()) alternation += U'|';
    alternation += scoped_source(source_of(sources, name));
  }
  return alternation;
}

}  // namespace

Patterns::Patterns(const PatternSources& sources) {
  for (const Entry& entry : kEntries) {
    const PatternSource& source = source_of(sources, entry.name);
    // A single pattern is compiled with its own flags for the whole expression.
    this->*entry.member = std::make_unique<const text::Pattern>(source.source, source.flags);
  }
  for (const Alternation& alternation : alternations()) {
    // The flags are 0 because each branch already carries its own; a flag set here would spread to
    // branches that do not want it.
    this->*alternation.member = std::make_unique<const text::Pattern>(alternation_of(sources, alternation.names), 0);
  }
}

// Lists the names the constructor requires, single patterns first and then those used only in
// alternations. The views refer to string literals, so they outlive the vector.
std::vector<std::string_view> Patterns::names() {
  std::vector<std::string_view> names;
  for (const Entry& entry : kEntries) names.push_back(entry.name);
  for (const Alternation& alternation : alternations()) {
    for (const std::string_view name : alternation.names) {
      // A source shared by several alternations is listed once, at its first appearance.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

// Resolves a named group to its number, so callers can keep the index instead of searching by name
// at each match. An unknown name throws, since any number returned in its place could be taken for
// a real group.
std::size_t group_index(const text::Pattern& pattern, std::u32string_view name) {
  for (const auto& [group_name, index] : pattern.group_names()) {
    if (group_name == name) return index;
  }
  throw std::invalid_argument("the pattern " + text::to_utf8(pattern.pattern()) + " has no group named " +
                              text::to_utf8(name));
}

}  // namespace kavo::regulation
