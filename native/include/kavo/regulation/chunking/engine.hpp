#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/regulation/chunking/assembly.hpp"
#include "kavo/regulation/chunking/groupers.hpp"
#include "kavo/regulation/patterns.hpp"

namespace kavo::regulation::chunking {

// The regulation chunking rules with their patterns compiled once from the
// vocabulary's sources. Immutable after construction; share it freely.
class ChunkingEngine {
 public:
  // Throws std::invalid_argument naming the first pattern `sources` lacks.
  explicit ChunkingEngine(const PatternSources& sources);

  static std::vector<std::string_view> pattern_names();

  const TextPatterns& text_patterns() const noexcept { return text_patterns_; }
  const GrouperPatterns& grouper_patterns() const noexcept { return grouper_patterns_; }

  Groups group_document(std::span<const ElementView> elements, bool is_amendment) const;
  Groups group_by_article_amendment(std::span<const ElementView> elements) const;
  std::vector<GroupPlan> plan_groups(std::span<const GroupInput> groups, std::size_t limit) const;

 private:
  using Ptr = std::unique_ptr<const text::Pattern>;
  Ptr clause_split_, closing_start_, citation_article_clause_, citation_article_, citation_clause_only_,
      citation_coordinated_clause_, article_keyword_, citation_tax_term_prefix_, roman_article_number_,
      insert_section_header_;
  TextPatterns text_patterns_;
  GrouperPatterns grouper_patterns_;
};

}  // namespace kavo::regulation::chunking
