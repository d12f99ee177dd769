/*
 * Marks footnotes in two passes. The first turns uncategorized elements that are small, not bold
 * and low on the page into candidates; the second turns a candidate back if other uncategorized
 * text on its page reaches below its top. The blockers are collected between the passes, when all
 * candidates are known, so that the lines of one footnote don't block each other.
 */
#include <map>

#include "column_support.hpp"
#include "kavo/parser/layout_statistics.hpp"

namespace kavo::parser {

namespace {

using detail::require_number;
using PagePositions = std::map<PageKey, std::vector<std::optional<Position>>>;

// The uncategorized non-candidates of every page, which can block a footnote.
PagePositions blocking_positions(std::span<const Kind> kinds, std::span<const std::optional<Position>> positions,
                                 std::span<const PageKey> pages, const std::vector<Kind>& marked) {
  PagePositions stored;
  PageKey current_page = 1.0;
  std::vector<std::optional<Position>> current;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (pages[i] != current_page) {
      // The list is moved into the map, which leaves it in an unspecified state; the clear makes
      // it empty again for the next page.
      stored[current_page] = std::move(current);
      current.clear();
      current_page = pages[i];
    }
    // Elements that already had another kind on input, and fresh candidates, do not block.
    if (kinds[i] == Kind::uncategorized && marked[i] == Kind::uncategorized) current.push_back(positions[i]);
  }
  stored[current_page] = std::move(current);
  return stored;
}

}  // namespace

// The order of the checks decides which nulls matter: without a position nothing else is read, and
// the page height is needed only by text that is neither bold nor as large as the paragraph text.
bool is_footnote_candidate(const std::optional<Position>& position, const std::optional<double>& page_height,
                           const FontStyle& style, const std::optional<double>& paragraph_size) {
  if (!position) return false;
  if (detail::is_bold(style.family)) return false;
  if (!(require_number(style.size, "font_size") < require_number(paragraph_size, "the paragraph font size"))) {
    return false;
  }
  return position->second > require_number(page_height, "layout_height") * kFootnotePositionRatio;
}

bool is_confirmed_footnote(const std::optional<Position>& candidate,
                           std::span<const std::optional<Position>> others) {
  if (!candidate) return false;
  for (const auto& other : others) {
    // Vertical positions grow down the page. A candidate with its top at 690 is blocked by text
    // whose bottom is at 695, but not by text whose bottom is at exactly 690.
    if (other && other->first > candidate->second) return false;
  }
  return true;
}

std::vector<Kind> mark_footnotes(std::span<const Kind> kinds, std::span<const std::optional<Position>> positions,
                                 std::span<const PageKey> pages, std::span<const std::optional<double>> page_heights,
                                 std::span<const FontStyle> styles, std::optional<double> paragraph_size) {
  detail::require_same_length(kinds.size(), positions.size(), "positions");
  detail::require_same_length(kinds.size(), pages.size(), "pages");
  detail::require_same_length(kinds.size(), page_heights.size(), "page_heights");
  detail::require_same_length(kinds.size(), styles.size(), "styles");
  std::vector<Kind> marked(kinds.begin(), kinds.end());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == Kind::uncategorized &&
        is_footnote_candidate(positions[i], page_heights[i], styles[i], paragraph_size)) {
      marked[i] = Kind::footnote;
    }
  }
  // Taken once, before any candidate is turned back. A rejected candidate therefore does not
  // become a blocker for the rest, and the outcome does not depend on their order.
  const PagePositions stored = blocking_positions(kinds, positions, pages, marked);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (marked[i] != Kind::footnote) continue;
    const auto page = stored.find(pages[i]);
    const std::span<const std::optional<Position>> others =
        page == stored.end() ? std::span<const std::optional<Position>>{} : std::span{page->second};
    if (!is_confirmed_footnote(positions[i], others)) marked[i] = Kind::uncategorized;
  }
  return marked;
}

}  // namespace kavo::parser
