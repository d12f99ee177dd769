/*
 * Groups the uncategorized elements by exact font style, keeping the styles in the order they
 * first appear. One pass adds up the text length of each style, and the other gives ranks to the
 * styles that stand out from the paragraph style. Both report a style by the index of its first
 * element, so their results only make sense beside the columns they were built from.
 */
#include <unordered_map>

#include "column_support.hpp"
#include "kavo/parser/layout_statistics.hpp"

namespace kavo::parser {

namespace {

using detail::FontStyleHash;

// Larger than body text, or bold and at most two points smaller.
bool is_title_or_heading_candidate(const FontStyle& style, const FontStyle& paragraph_style) {
  const double size = detail::require_number(style.size, "font_size");
  const double paragraph_size = detail::require_number(paragraph_style.size, "the paragraph font size");
  // With a paragraph size of 12, a size of 13 passes at once and its family is not looked at, so a
  // null family throws only for sizes that are not larger. A bold 10 passes, a bold 9.5 does not.
  if (size > paragraph_size) return true;
  return detail::is_bold(style.family) && size >= paragraph_size - 2;
}

}  // namespace

std::vector<IndexedCount> font_style_frequency(std::span<const Kind> kinds, std::span<const FontStyle> styles,
                                               std::span<const std::size_t> text_lengths) {
  detail::require_same_length(kinds.size(), styles.size(), "styles");
  detail::require_same_length(kinds.size(), text_lengths.size(), "text_lengths");
  std::vector<IndexedCount> table;
  std::unordered_map<FontStyle, std::size_t, FontStyleHash> slot;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Kind::uncategorized) continue;
    // The map holds each style's row number in the table, and try_emplace leaves the row of a
    // known style as it is.
    const auto [it, added] = slot.try_emplace(styles[i], table.size());
    if (added) table.push_back({i, 0});
    table[it->second].count += static_cast<std::int64_t>(text_lengths[i]);
  }
  return table;
}

std::vector<StyleRank> font_style_ranks(std::span<const Kind> kinds, std::span<const FontStyle> styles,
                                        const FontStyle& paragraph_style, int max_rank) {
  detail::require_same_length(kinds.size(), styles.size(), "styles");
  std::vector<StyleRank> ranks;
  std::unordered_map<FontStyle, std::size_t, FontStyleHash> seen;
  int next_rank = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Kind::uncategorized || !seen.try_emplace(styles[i], ranks.size()).second) continue;
    std::optional<int> rank;
    // Equality with the paragraph style is tested first, so that style gets a null rank without
    // its size or family being checked for null. The limit is inclusive: a max_rank of 2 hands out
    // ranks 0, 1 and 2, and later candidates get a null rank.
    if (!(styles[i] == paragraph_style) && is_title_or_heading_candidate(styles[i], paragraph_style) &&
        next_rank <= max_rank) {
      rank = next_rank++;
    }
    ranks.push_back({i, rank});
  }
  return ranks;
}

}  // namespace kavo::parser
