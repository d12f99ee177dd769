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
#include <string_view>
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

// A header's bottom lies above this line.
inline constexpr int kHeaderThresholdPosition = 100;
// A footer's top lies below the page height minus this.
inline constexpr int kFooterThresholdPosition = 75;
// A footnote candidate's top lies below this share of its page height.
inline constexpr double kFootnotePositionRatio = 0.75;

// Number of page runs on which each position occurs. A page run is a maximal
// stretch of consecutive positioned elements sharing one page; elements
// without a position neither count nor end a run. Keys in first-seen order.
std::vector<IndexedCount> y_coordinate_page_frequency(std::span<const std::optional<Position>> positions,
                                                      std::span<const PageKey> pages);

// Each count plus the counts of the other keys whose bottom and top both lie
// within `tolerance` of its own (inclusive); not cumulative.
std::vector<std::int64_t> frequency_with_tolerance(std::span<const PositionCount> table, double tolerance);

// A line's text as it recurs from page to page: digits, the whitespace next
// to them and the whitespace at either end removed, so that page numbers
// ("- 3 -", "-12-") and numbered gazette lines ("2019, No.75") keep one key.
std::u32string running_text_key(std::u32string_view text);

// Per element, the number of page runs on which its running text key occurs
// at its position, widened by `tolerance` over the other positions of the
// same key as frequency_with_tolerance widens positions; 0 for an element
// without a position. Runs are those of y_coordinate_page_frequency.
std::vector<std::int64_t> running_text_frequency(std::span<const std::optional<Position>> positions,
                                                 std::span<const PageKey> pages,
                                                 std::span<const std::u32string> texts, double tolerance);

// Marks recurring uncategorized elements near the top edge as headers and
// near the bottom edge as footers. Recurring means that both the widened
// count of the position and the element's `text_frequency` (from
// running_text_frequency) reach the minimum frequency: a position alone also
// recurs for the first body line of every full page. `widened` must hold
// every position of an uncategorized element. `declared_pages` holds the page
// numbers that are present and not null; `page_heights` the heights that are
// present and not null. An element without its own height takes the first
// one in the list; with no height anywhere nothing is a footer.
std::vector<Kind> mark_headers_and_footers(std::span<const Kind> kinds,
                                           std::span<const std::optional<Position>> positions,
                                           std::span<const std::optional<double>> declared_pages,
                                           std::span<const std::optional<double>> page_heights,
                                           std::span<const PositionCount> widened,
                                           std::span<const std::int64_t> text_frequency);

// Small, non-bold text whose top lies in the lowest quarter of its page. The
// tests run in this order, so a null value fails only when it is reached.
bool is_footnote_candidate(const std::optional<Position>& position, const std::optional<double>& page_height,
                           const FontStyle& style, const std::optional<double>& paragraph_size);

// A footnote stands when none of `others` reaches lower than its top.
bool is_confirmed_footnote(const std::optional<Position>& candidate,
                           std::span<const std::optional<Position>> others);

// Marks footnote candidates among uncategorized elements, then confirms every
// footnote (new or given) against the uncategorized non-candidates stored for
// its page; a later run of a page replaces an earlier one. A footnote that
// fails goes back to uncategorized.
std::vector<Kind> mark_footnotes(std::span<const Kind> kinds, std::span<const std::optional<Position>> positions,
                                 std::span<const PageKey> pages, std::span<const std::optional<double>> page_heights,
                                 std::span<const FontStyle> styles, std::optional<double> paragraph_size);

// Characters of uncategorized text per font style, keys in first-seen order.
std::vector<IndexedCount> font_style_frequency(std::span<const Kind> kinds, std::span<const FontStyle> styles,
                                               std::span<const std::size_t> text_lengths);

struct StyleRank {
  std::size_t first_index;
  std::optional<int> rank;
};

// Heading rank of every font style of uncategorized text, in first-seen
// order: 0 the title, 1 to `max_rank` heading levels, nullopt body text.
// Ranks go to candidate styles (larger than the paragraph style, or bold and
// at most two points smaller) in the order they first occur; the paragraph
// style itself is body text and never ranked.
std::vector<StyleRank> font_style_ranks(std::span<const Kind> kinds, std::span<const FontStyle> styles,
                                        const FontStyle& paragraph_style, int max_rank);

}  // namespace kavo::parser
