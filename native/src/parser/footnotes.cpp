#include <map>

#include "column_support.hpp"
#include "kavo/parser/layout_statistics.hpp"

namespace kavo::parser {

namespace {

using detail::require_number;

// Small, non-bold text whose top lies in the lowest quarter of its page.
// The tests run in this order, so a null value fails only when it is reached.
bool is_footnote_candidate(const std::optional<Position>& position, const std::optional<double>& page_height,
                           const FontStyle& style, const std::optional<double>& paragraph_size) {
  if (!position) return false;
  if (detail::is_bold(style.family)) return false;
  if (!(require_number(style.size, "font_size") < require_number(paragraph_size, "the paragraph font size"))) {
    return false;
  }
  return position->second > require_number(page_height, "layout_height") * kFootnotePositionRatio;
}

// Lowest bottom edge per page among the elements that can block a footnote;
// a later run of a page replaces what an earlier run stored.
std::map<PageKey, std::optional<double>> blocking_bottoms(std::span<const Kind> kinds,
                                                          std::span<const std::optional<Position>> positions,
                                                          std::span<const PageKey> pages,
                                                          const std::vector<Kind>& marked) {
  std::map<PageKey, std::optional<double>> stored;
  PageKey current_page = 1.0;
  std::optional<double> lowest;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (pages[i] != current_page) {
      stored[current_page] = lowest;
      lowest.reset();
      current_page = pages[i];
    }
    if (kinds[i] == Kind::uncategorized && marked[i] == Kind::uncategorized && positions[i]) {
      const double bottom = positions[i]->first;
      if (!lowest || bottom > *lowest) lowest = bottom;
    }
  }
  stored[current_page] = lowest;
  return stored;
}

}  // namespace

std::vector<Kind> mark_footnotes(std::span<const Kind> kinds, std::span<const std::optional<Position>> positions,
                                 std::span<const PageKey> pages, std::span<const std::optional<double>> page_heights,
                                 std::span<const FontStyle> styles, std::optional<double> paragraph_size) {
  detail::require_same_length(kinds.size(), positions.size(), "positions");
  detail::require_same_length(kinds.size(), pages.size(), "pages");
  detail::require_same_length(kinds.size(), page_heights.size(), "page_heights");
  detail::require_same_length(kinds.size(), styles.size(), "styles");
  std::vector<Kind> marked(kinds.begin(), kinds.end());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == Kind::uncategorized && is_footnote_candidate(positions[i], page_heights[i], styles[i], paragraph_size)) {
      marked[i] = Kind::footnote;
    }
  }
  const auto stored = blocking_bottoms(kinds, positions, pages, marked);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (marked[i] != Kind::footnote) continue;
    const auto page = stored.find(pages[i]);
    const std::optional<double> lowest = page == stored.end() ? std::nullopt : page->second;
    const bool blocked = !positions[i] || (lowest && *lowest > positions[i]->second);
    if (blocked) marked[i] = Kind::uncategorized;
  }
  return marked;
}

}  // namespace kavo::parser
