#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/text/pattern.hpp"

namespace kavo::regulation::chunking {

struct Clause {
  std::u32string number;
  std::u32string text;
  bool operator==(const Clause&) const = default;
};

struct Citation {
  std::u32string raw;
  std::optional<std::u32string> article;
  std::optional<std::u32string> clause;
  std::optional<std::u32string> source_clause;
  std::size_t start = 0;  // offset in its segment, for ordering only
  bool operator==(const Citation& other) const {
    return raw == other.raw && article == other.article && clause == other.clause &&
           source_clause == other.source_clause;
  }
};

// The patterns the clause, citation and section rules read.
struct TextPatterns {
  const text::Pattern& clause_split;
  const text::Pattern& closing_start;
  const text::Pattern& citation_article_clause;
  const text::Pattern& citation_article;
  const text::Pattern& citation_clause_only;
  const text::Pattern& citation_coordinated_clause;
  const text::Pattern& article_keyword;
  const text::Pattern& citation_tax_term_prefix;
};

inline constexpr std::u32string_view kElementJoinSeparator = U"\n\n";
// The white space allowed inside and before a page-stub marker.
inline constexpr std::u32string_view kStubWhitespace = U" \t";
// Dots from which a run of dots and blanks at a line end is an ellipsis marker.
inline constexpr std::size_t kMinDotsForEllipsisMarker = 3;
// The shortest line that can end in a spaced period; also where that marker's scan starts from the end.
inline constexpr std::size_t kMinLenForSpacedPeriodMarker = 2;

// The trimmed non-blank texts joined with a blank line.
std::u32string join_text(std::span<const std::u32string> texts);

// "closing" when the text opens with the closing enactment formula, else "body".
std::u32string_view detect_article_section_type(const TextPatterns& patterns, std::u32string_view text);

// The clause markers that open a clause, as (marker start, body start, number) in text order.
// A marker right after the word "ayat" continues a cross-reference and opens none.
struct ClauseMarker {
  std::size_t start;
  std::size_t body_start;
  std::u32string number;
};
std::vector<ClauseMarker> clause_markers(const TextPatterns& patterns, std::u32string_view text);

std::optional<std::size_t> find_stub_ending_start(std::u32string_view first_line);
std::vector<Clause> merge_stub_clauses(std::span<const Clause> clauses);
std::vector<Clause> extract_clauses(const TextPatterns& patterns, std::u32string_view text);
// The clauses the markers open, stubs merged.
std::vector<Clause> clauses_at(std::u32string_view text, std::span<const ClauseMarker> markers);

std::vector<Citation> extract_citations(const TextPatterns& patterns, std::u32string_view text,
                                        std::span<const Clause> clauses);

// Some line of the text opens, after its leading white space, with "Pasal " and the article number.
bool has_own_header(std::u32string_view text, std::u32string_view article_number);

struct Structure {
  std::vector<Clause> clauses;
  std::vector<Citation> citations;
};

// The clauses and citations of a chunk text of a section type with its own structure;
// the bare citation of the article's own header is dropped.
Structure derive_structure(const TextPatterns& patterns, std::u32string_view text,
                           std::optional<std::u32string_view> article_number);

}  // namespace kavo::regulation::chunking
