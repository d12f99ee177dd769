#pragma once

// Statistics behind the structure a PDF parser gives to loaded elements:
// character-weighted font styles, positions recurring across page runs, and
// the header, footer and footnote tests built on them. Inputs are parallel
// columns, one entry per element in list order; results refer to elements by
// index so the caller keeps its own key values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kavo::parser {

// (bottom, top) of an element, y growing downward.
using Position = std::pair<double, double>;

// A page number; nullopt is a page number that is present but null, which
// only equals another null one.
using PageKey = std::optional<double>;

// The structure of an element as far as these steps tell structures apart.
enum class Kind : std::uint8_t { uncategorized, footnote, header, footer, other };

// (font family, font size); nullopt is a value present but null.
struct FontStyle {
  std::optional<std::u32string> family;
  std::optional<double> size;
  bool operator==(const FontStyle&) const = default;
};

struct PositionCount {
  Position position;
  std::int64_t count;
};

// A table entry whose key is the value of the element at `first_index`.
struct IndexedCount {
  std::size_t first_index;
  std::int64_t count;
};

// A null value met where a number or a text is compared.
class NullValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A position looked up in a frequency table that does not hold it.
class UnknownPositionError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

inline constexpr double kHeaderThresholdPosition = 100;
inline constexpr double kFooterThresholdPosition = 75;
inline constexpr double kFootnotePositionRatio = 0.75;

// Number of page runs on which each position occurs. A page run is a maximal
// stretch of consecutive positioned elements sharing one page; elements
// without a position neither count nor end a run. Keys in first-seen order.
std::vector<IndexedCount> y_coordinate_page_frequency(std::span<const std::optional<Position>> positions,
                                                      std::span<const PageKey> pages);

// Each count plus the counts of the other keys whose bottom and top both lie
// within `tolerance` of its own (inclusive); not cumulative.
std::vector<std::int64_t> frequency_with_tolerance(std::span<const PositionCount> table, double tolerance);

// Marks recurring uncategorized elements near the top edge as headers and
// near the bottom edge as footers. `widened` must hold every position of an
// uncategorized element. `declared_pages` holds the page numbers that are
// present and not null; `page_heights` the heights that are present and not
// null. An element without its own height takes the first one in the list;
// with no height anywhere the bottom edge is unknown and nothing is a footer.
std::vector<Kind> mark_headers_and_footers(std::span<const Kind> kinds,
                                           std::span<const std::optional<Position>> positions,
                                           std::span<const std::optional<double>> declared_pages,
                                           std::span<const std::optional<double>> page_heights,
                                           std::span<const PositionCount> widened);

// Marks small, non-bold uncategorized text in the lowest quarter of its page
// as footnotes, then keeps a footnote only when no uncategorized non-candidate
// stored for its page (the last run of that page) reaches lower than its top.
std::vector<Kind> mark_footnotes(std::span<const Kind> kinds, std::span<const std::optional<Position>> positions,
                                 std::span<const PageKey> pages, std::span<const std::optional<double>> page_heights,
                                 std::span<const FontStyle> styles, std::optional<double> paragraph_size);

// Characters of uncategorized text per font style, keys in first-seen order.
std::vector<IndexedCount> font_style_frequency(std::span<const Kind> kinds, std::span<const FontStyle> styles,
                                               std::span<const std::size_t> text_lengths);

// Heading rank of every font style of uncategorized text, in first-seen
// order: 0 the title, 1 to 6 heading levels, nullopt paragraph. Ranks go to
// candidate styles (larger than the paragraph style, or bold and at most two
// points smaller) in the order they first occur; the paragraph style itself
// is body text and never ranked.
struct StyleRank {
  std::size_t first_index;
  std::optional<int> rank;
};
inline constexpr int kMaxHeadingLevel = 6;
std::vector<StyleRank> font_style_ranks(std::span<const Kind> kinds, std::span<const FontStyle> styles,
                                        const FontStyle& paragraph_style);

}  // namespace kavo::parser
