/*
 * Compiles the ten patterns of the chunking step once, when the engine is built, and lends them to
 * the free functions that group elements and plan chunks. The constructor sorts them into two
 * bundles, one for the planner and one for the groupers, and the const methods only pass a bundle
 * on with their arguments.
 */
#include "kavo/regulation/chunking/engine.hpp"

#include <stdexcept>

namespace kavo::regulation::chunking {

namespace {

// The constructor picks names by position, so an entry moved or inserted here would put the wrong
// source behind a member without a compile error. Change both together.
constexpr std::string_view kPatternNames[] = {
    "CLAUSE_SPLIT_RE",
    "CLOSING_START_RE",
    "CITATION_ARTICLE_CLAUSE_RE",
    "CITATION_ARTICLE_RE",
    "CITATION_CLAUSE_ONLY_RE",
    "CITATION_COORDINATED_CLAUSE_RE",
    "ARTICLE_KEYWORD_RE",
    "CITATION_TAX_TERM_PREFIX_RE",
    "ROMAN_ARTICLE_NUMBER_RE",
    "INSERT_SECTION_HEADER_RES",
};

// A missing name throws and ends the construction, so no engine exists with a null pattern.
std::unique_ptr<const text::Pattern> compile(const PatternSources& sources, std::string_view name) {
  const auto found = sources.find(name);
  if (found == sources.end()) {
    throw std::invalid_argument("the regulation chunking engine needs the pattern " + std::string(name) +
                                "; pass its source and flags from the regulation vocabulary");
  }
  return std::make_unique<const text::Pattern>(found->second.source, found->second.flags);
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// pattern pointers must be declared before the two bundles, which dereference them.
ChunkingEngine::ChunkingEngine(const PatternSources& sources)
    : clause_split_(compile(sources, kPatternNames[0])),
      closing_start_(compile(sources, kPatternNames[1])),
      citation_article_clause_(compile(sources, kPatternNames[2])),
      citation_article_(compile(sources, kPatternNames[3])),
      citation_clause_only_(compile(sources, kPatternNames[4])),
      citation_coordinated_clause_(compile(sources, kPatternNames[5])),
      article_keyword_(compile(sources, kPatternNames[6])),
      citation_tax_term_prefix_(compile(sources, kPatternNames[7])),
      roman_article_number_(compile(sources, kPatternNames[8])),
      insert_section_header_(compile(sources, kPatternNames[9])),
      text_patterns_{*clause_split_,     *closing_start_,   *citation_article_clause_, *citation_article_,
                     *citation_clause_only_, *citation_coordinated_clause_, *article_keyword_,
                     *citation_tax_term_prefix_},
      grouper_patterns_{*roman_article_number_, *insert_section_header_} {}

std::vector<std::string_view> ChunkingEngine::pattern_names() {
  return {std::begin(kPatternNames), std::end(kPatternNames)};
}

Groups ChunkingEngine::group_document(std::span<const ElementView> elements, bool is_amendment) const {
  return chunking::group_document(elements, is_amendment, grouper_patterns_);
}

Groups ChunkingEngine::group_by_article_amendment(std::span<const ElementView> elements) const {
  return chunking::group_by_article_amendment(elements, grouper_patterns_);
}

// Yields one plan per group in input order, so plans[i] belongs to groups[i].
std::vector<GroupPlan> ChunkingEngine::plan_groups(std::span<const GroupInput> groups, std::size_t limit) const {
  std::vector<GroupPlan> plans;
  plans.reserve(groups.size());
  for (const GroupInput& group : groups) plans.push_back(plan_group(text_patterns_, group, limit));
  return plans;
}

}  // namespace kavo::regulation::chunking
