#pragma once

#include <span>

#include "kavo/regulation/chunking/elements.hpp"
#include "kavo/text/pattern.hpp"

namespace kavo::regulation::chunking {

// The patterns the amendment grouper reads.
struct GrouperPatterns {
  const text::Pattern& roman_article_number;  // a whole roman article number
  const text::Pattern& insert_section_header;  // a heading that opens an inserted group
};

Groups group_annex(std::span<const ElementView> elements);
Groups group_explanation(std::span<const ElementView> elements, bool is_amendment);
Groups group_by_article(std::span<const ElementView> elements, bool is_amendment_aware_explanation);
Groups group_by_article_amendment(std::span<const ElementView> elements, const GrouperPatterns& patterns);
bool is_omnibus(std::span<const ElementView> elements) noexcept;
Groups group_by_article_omnibus(std::span<const ElementView> elements);

// The grouper of a whole document: amendment, omnibus law or standard regulation.
Groups group_document(std::span<const ElementView> elements, bool is_amendment, const GrouperPatterns& patterns);

}  // namespace kavo::regulation::chunking
