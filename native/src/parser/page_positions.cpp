/*
 * Finds running headers and footers by how often a position, and a text at that position, comes
 * back across pages. Counting goes by page run, and frequency_with_tolerance then adds the counts
 * of nearby positions so that small shifts between pages don't split a header. The text count does
 * the same separately for each text with its numbers removed. mark_headers_and_footers requires
 * both counts to be high enough before it looks at where the element sits on its page. Positions
 * are (bottom, top) pairs measured downwards from the top of the page.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "kavo/parser/layout_statistics.hpp"
#include "kavo/text/utf32.hpp"
#include "column_support.hpp"

namespace kavo::parser {

namespace {

using detail::PositionHash;
using detail::require_same_length;

// Counts each key once per page run, keys in first-seen order.
template <typename Key, typename Hash>
class PageRunCounter {
 public:
  // Counts the key of element `index` on `page`; returns the key's entry.
  std::size_t count(std::size_t index, Key key, const PageKey& page) {
    // A run ends whenever the page value changes, so elements of one page must be adjacent to
    // count once. A key seen on pages 1, 1, 2, 1 in that order counts 3.
    if (page != current_page_) {
      current_page_ = page;
      ++run_;
    }
    // The stored number is the key's row in table_ and last_run_, which grow together and never
    // shrink, so returned entries stay valid.
    const auto [it, added] = slot_.try_emplace(std::move(key), table_.size());
    if (added) {
      table_.push_back({index, 1});
      last_run_.push_back(run_);
    } else if (last_run_[it->second] != run_) {
      last_run_[it->second] = run_;
      ++table_[it->second].count;
    }
    return it->second;
  }

  const std::vector<IndexedCount>& table() const noexcept { return table_; }
  const std::unordered_map<Key, std::size_t, Hash>& entries() const noexcept { return slot_; }

 private:
  std::vector<IndexedCount> table_;
  std::vector<std::size_t> last_run_;  // per entry, the run that last counted it
  std::unordered_map<Key, std::size_t, Hash> slot_;
  PageKey current_page_ = 0.0;
  // The first run is number 0 if the first page equals the initial 0.0, otherwise 1. Either works,
  // since run numbers are only compared for equality.
  std::size_t run_ = 0;
};

struct TextAtPosition {
  Position position;
  std::u32string text;
  bool operator==(const TextAtPosition&) const = default;
};

struct TextAtPositionHash {
  std::size_t operator()(const TextAtPosition& key) const {
    return detail::combine(PositionHash{}(key.position), std::hash<std::u32string>{}(key.text));
  }
};

// Highest declared page number; 1 when no element declares one.
double total_page_count(std::span<const std::optional<double>> declared_pages) {
  std::optional<double> highest;
  for (const auto& page : declared_pages) {
    if (page && (!highest || *page > *highest)) highest = page;
  }
  return highest.value_or(1);
}

std::optional<double> first_height(std::span<const std::optional<double>> page_heights) {
  for (const auto& height : page_heights) {
    if (height) return height;
  }
  return std::nullopt;
}

}  // namespace

// Elements without a position are skipped before the counter sees them, so they get no row and
// don't end a page run either.
std::vector<IndexedCount> y_coordinate_page_frequency(std::span<const std::optional<Position>> positions,
                                                      std::span<const PageKey> pages) {
  require_same_length(positions.size(), pages.size(), "pages");
  PageRunCounter<Position, PositionHash> counter;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i]) counter.count(i, *positions[i], pages[i]);
  }
  return counter.table();
}

// Drops each number with the blanks around it, so that page numbers don't make every footer
// unique. "Page 3 of 10" becomes "Pageof", and a bare " 12 " becomes the empty key. The result is
// meant for comparison, not for display.
std::u32string running_text_key(std::u32string_view text) {
  const auto drop_trailing_space = [](std::u32string& key) {
    while (!key.empty() && text::is_python_space(key.back())) key.pop_back();
  };
  std::u32string key;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!text::is_decimal_digit(text[i])) {
      key.push_back(text[i++]);
      continue;
    }
    drop_trailing_space(key);
    while (i < text.size() && (text::is_decimal_digit(text[i]) || text::is_python_space(text[i]))) ++i;
  }
  drop_trailing_space(key);
  const auto first = std::find_if_not(key.begin(), key.end(), text::is_python_space);
  return std::u32string(first, key.end());
}

std::vector<std::int64_t> running_text_frequency(std::span<const std::optional<Position>> positions,
                                                 std::span<const PageKey> pages,
                                                 std::span<const std::u32string> texts, double tolerance) {
  require_same_length(positions.size(), pages.size(), "pages");
  require_same_length(positions.size(), texts.size(), "texts");
  PageRunCounter<TextAtPosition, TextAtPositionHash> counter;
  // Remembers which entry each element was counted under; it stays null for elements without a
  // position, whose frequency ends up 0.
  std::vector<std::optional<std::size_t>> entry_of(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i]) entry_of[i] = counter.count(i, {*positions[i], running_text_key(texts[i])}, pages[i]);
  }

  // A text widens over its own positions only.
  struct Group {
    // The two vectors run in parallel: position j of the table belongs to counter entry
    // entries[j], which is how the widened counts find their way back.
    std::vector<std::size_t> entries;
    std::vector<PositionCount> table;
  };
  // The keys are views of texts owned by the counter, so the counter must outlive this map and
  // must not be changed while it is in use.
  std::unordered_map<std::u32string_view, Group> groups;
  for (const auto& [key, entry] : counter.entries()) {
    Group& group = groups[key.text];
    group.entries.push_back(entry);
    group.table.push_back({key.position, counter.table()[entry].count});
  }
  std::vector<std::int64_t> widened(counter.table().size());
  for (const auto& text_and_group : groups) {
    const Group& group = text_and_group.second;
    // Widening inside one text group keeps different texts that share a position from adding to
    // each other's counts.
    const auto group_widened = frequency_with_tolerance(group.table, tolerance);
    for (std::size_t j = 0; j < group.entries.size(); ++j) widened[group.entries[j]] = group_widened[j];
  }

  std::vector<std::int64_t> per_element(positions.size(), 0);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (entry_of[i]) per_element[i] = widened[*entry_of[i]];
  }
  return per_element;
}

namespace {

std::string shortest(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string describe(const PositionCount& entry) {
  return "count " + std::to_string(entry.count) + " at (" + shortest(entry.position.first) + ", " +
         shortest(entry.position.second) + ")";
}

// Wide enough for the sum of any number of 64-bit counts that a table can hold.
using WideCount = __int128;

std::string decimal(WideCount value) {
  const bool negative = value < 0;
  std::string digits;
  do {
    // The remainder of a negative number is zero or negative, so each digit is negated rather than
    // the whole value, whose minimum has no positive counterpart. For -42 this gives 2, then 4,
    // then the sign.
    const int digit = static_cast<int>(value % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    value /= 10;
  } while (value != 0);
  return negative ? "-" + digits : digits;
}

// The widened count of `own`, refused when it leaves the 64 bits a count holds.
std::int64_t fitting_count(WideCount total, const PositionCount& own, std::size_t neighbours) {
  // The check runs on the wide sum, because adding in 64 bits could overflow before anything could
  // be noticed.
  if (total > std::numeric_limits<std::int64_t>::max() || total < std::numeric_limits<std::int64_t>::min()) {
    throw std::invalid_argument("frequency_with_tolerance: the " + describe(own) + " and the counts of its " +
                                std::to_string(neighbours) + " neighbours within the tolerance sum to " +
                                decimal(total) + ", beyond a signed 64-bit integer; give counts whose sums fit");
  }
  return static_cast<std::int64_t>(total);
}

// Unordered (NaN) bottoms sort last, so that the order stays strict and weak.
bool bottom_before(const Position& a, const Position& b) {
  // A plain less-than would make NaN equivalent to every number, which breaks the ordering
  // std::stable_sort requires.
  if (std::isnan(a.first) || std::isnan(b.first)) return !std::isnan(a.first) && std::isnan(b.first);
  return a.first < b.first;
}

bool has_nan(const Position& position) { return std::isnan(position.first) || std::isnan(position.second); }

}  // namespace

// Adds to each count the original counts of the entries whose bottom and top both lie within the
// tolerance, and returns the sums in table order. With equal tops, a tolerance of 1, bottoms 10,
// 10.5 and 11.4 and counts 3, 2 and 1, the result is 5, 6 and 3: 10 and 11.4 both reach 10.5 but
// not each other.
std::vector<std::int64_t> frequency_with_tolerance(std::span<const PositionCount> table, double tolerance) {
  std::vector<std::int64_t> widened(table.size());
  std::transform(table.begin(), table.end(), widened.begin(), [](const PositionCount& e) { return e.count; });
  // Written as a negation so that a NaN tolerance, like zero or a negative one, returns the counts
  // unchanged.
  if (!(tolerance > 0)) return widened;
  // Scan a window of keys sorted by bottom instead of comparing every pair.
  std::vector<std::size_t> by_bottom(table.size());
  std::iota(by_bottom.begin(), by_bottom.end(), 0);
  std::stable_sort(by_bottom.begin(), by_bottom.end(), [&](std::size_t a, std::size_t b) {
    return bottom_before(table[a].position, table[b].position);
  });
  // Only moves forward: bottoms ascend, so an entry too far above this one is too far above all
  // later ones too.
  std::size_t window_start = 0;
  for (std::size_t k = 0; k < by_bottom.size(); ++k) {
    const PositionCount& own = table[by_bottom[k]];
    // A NaN coordinate lies within no tolerance of anything.
    if (has_nan(own.position)) continue;
    while (own.position.first - table[by_bottom[window_start]].position.first > tolerance) ++window_start;
    WideCount total = own.count;
    std::size_t neighbours = 0;
    for (std::size_t j = window_start; j < by_bottom.size(); ++j) {
      const PositionCount& other = table[by_bottom[j]];
      // Everything after this point is at least as far away or has a NaN bottom, so the scan can
      // stop.
      if (std::isnan(other.position.first) || other.position.first - own.position.first > tolerance) break;
      // Only bottoms are sorted, so the top has to be tested for each entry in the window; a NaN
      // top fails the comparison.
      const bool near = std::abs(other.position.first - own.position.first) <= tolerance &&
                        std::abs(other.position.second - own.position.second) <= tolerance;
      if (j != k && near) {
        total += other.count;
        ++neighbours;
      }
    }
    widened[by_bottom[k]] = fitting_count(total, own, neighbours);
  }
  return widened;
}

std::vector<Kind> mark_headers_and_footers(std::span<const Kind> kinds,
                                           std::span<const std::optional<Position>> positions,
                                           std::span<const std::optional<double>> declared_pages,
                                           std::span<const std::optional<double>> page_heights,
                                           std::span<const PositionCount> widened,
                                           std::span<const std::int64_t> text_frequency) {
  require_same_length(kinds.size(), positions.size(), "positions");
  require_same_length(kinds.size(), text_frequency.size(), "text_frequency");
  require_same_length(kinds.size(), declared_pages.size(), "declared_pages");
  require_same_length(kinds.size(), page_heights.size(), "page_heights");
  // At least half of the pages, rounded up, and never fewer than two: 5 pages need 3, while a
  // single page still needs 2, so nothing that occurs once is marked.
  const double min_frequency = std::max(2.0, std::ceil(total_page_count(declared_pages) / 2));
  const std::optional<double> fallback_height = first_height(page_heights);
  const auto below_minimum = [min_frequency](std::int64_t count) { return static_cast<double>(count) < min_frequency; };
  std::unordered_map<Position, std::int64_t, PositionHash> counts;
  // If a position is listed twice, the first count wins.
  for (const auto& entry : widened) counts.try_emplace(entry.position, entry.count);

  std::vector<Kind> marked(kinds.begin(), kinds.end());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Kind::uncategorized || !positions[i]) continue;
    const auto [bottom, top] = *positions[i];
    const auto found = counts.find(*positions[i]);
    // Reached only for uncategorized elements with a position, so the table may leave out the
    // positions of all others.
    if (found == counts.end()) {
      throw UnknownPositionError("position (" + std::to_string(bottom) + ", " + std::to_string(top) +
                                 ") is not in the frequency table; count the table from the same elements");
    }
    if (below_minimum(found->second) || below_minimum(text_frequency[i])) continue;
    // The element's own page height comes first, then the first height known in the document. If
    // there is none, headers can still be found but footers cannot.
    const std::optional<double> height = page_heights[i] ? page_heights[i] : fallback_height;
    // The header test comes first, so an element that meets both conditions, as on a very short
    // page, becomes a header.
    if (bottom < kHeaderThresholdPosition) {
      marked[i] = Kind::header;
    } else if (height && top > *height - kFooterThresholdPosition) {
      marked[i] = Kind::footer;
    }
  }
  return marked;
}

}  // namespace kavo::parser
