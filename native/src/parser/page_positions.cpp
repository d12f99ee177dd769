#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "kavo/parser/layout_statistics.hpp"
#include "column_support.hpp"

namespace kavo::parser {

namespace {

using detail::PositionHash;
using detail::require_same_length;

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

std::vector<IndexedCount> y_coordinate_page_frequency(std::span<const std::optional<Position>> positions,
                                                      std::span<const PageKey> pages) {
  require_same_length(positions.size(), pages.size(), "pages");
  std::vector<IndexedCount> table;
  std::vector<std::size_t> last_run;  // per table entry, the run that last counted it
  std::unordered_map<Position, std::size_t, PositionHash> slot;
  PageKey current_page = 0.0;
  std::size_t run = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (!positions[i]) continue;
    if (pages[i] != current_page) {
      current_page = pages[i];
      ++run;
    }
    const auto [it, added] = slot.try_emplace(*positions[i], table.size());
    if (added) {
      table.push_back({i, 1});
      last_run.push_back(run);
    } else if (last_run[it->second] != run) {
      last_run[it->second] = run;
      ++table[it->second].count;
    }
  }
  return table;
}

std::vector<std::int64_t> frequency_with_tolerance(std::span<const PositionCount> table, double tolerance) {
  std::vector<std::int64_t> widened(table.size());
  std::transform(table.begin(), table.end(), widened.begin(), [](const PositionCount& e) { return e.count; });
  if (!(tolerance > 0)) return widened;
  // Scan a window of keys sorted by bottom instead of comparing every pair.
  std::vector<std::size_t> by_bottom(table.size());
  std::iota(by_bottom.begin(), by_bottom.end(), 0);
  std::stable_sort(by_bottom.begin(), by_bottom.end(), [&](std::size_t a, std::size_t b) {
    return table[a].position.first < table[b].position.first;
  });
  std::size_t window_start = 0;
  for (std::size_t k = 0; k < by_bottom.size(); ++k) {
    const Position& own = table[by_bottom[k]].position;
    while (own.first - table[by_bottom[window_start]].position.first > tolerance) ++window_start;
    for (std::size_t j = window_start; j < by_bottom.size(); ++j) {
      const Position& other = table[by_bottom[j]].position;
      if (other.first - own.first > tolerance) break;
      if (j != k && std::abs(other.second - own.second) <= tolerance) widened[by_bottom[k]] += table[by_bottom[j]].count;
    }
  }
  return widened;
}

std::vector<Kind> mark_headers_and_footers(std::span<const Kind> kinds,
                                           std::span<const std::optional<Position>> positions,
                                           std::span<const std::optional<double>> declared_pages,
                                           std::span<const std::optional<double>> page_heights,
                                           std::span<const PositionCount> widened) {
  require_same_length(kinds.size(), positions.size(), "positions");
  require_same_length(kinds.size(), declared_pages.size(), "declared_pages");
  require_same_length(kinds.size(), page_heights.size(), "page_heights");
  const double min_frequency = std::max(2.0, std::ceil(total_page_count(declared_pages) / 2));
  const std::optional<double> fallback_height = first_height(page_heights);
  std::unordered_map<Position, std::int64_t, PositionHash> counts;
  for (const auto& entry : widened) counts.try_emplace(entry.position, entry.count);

  std::vector<Kind> marked(kinds.begin(), kinds.end());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Kind::uncategorized || !positions[i]) continue;
    const auto [bottom, top] = *positions[i];
    const auto found = counts.find(*positions[i]);
    if (found == counts.end()) {
      throw UnknownPositionError("position (" + std::to_string(bottom) + ", " + std::to_string(top) +
                                 ") is not in the frequency table; count the table from the same elements");
    }
    if (static_cast<double>(found->second) < min_frequency) continue;
    const std::optional<double> height = page_heights[i] ? page_heights[i] : fallback_height;
    if (bottom < kHeaderThresholdPosition) {
      marked[i] = Kind::header;
    } else if (height && top > *height - kFooterThresholdPosition) {
      marked[i] = Kind::footer;
    }
  }
  return marked;
}

}  // namespace kavo::parser
