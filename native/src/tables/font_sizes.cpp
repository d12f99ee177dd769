/*
 * Picks positions out of a list of numbers: where the most frequent value first occurs, and which
 * values do not exceed a threshold.
 */
#include "kavo/tables/font_sizes.hpp"

#include <unordered_map>

namespace kavo::tables {

namespace {

struct Tally {
  std::size_t first_index;
  std::size_t count;
};

}  // namespace

std::optional<std::size_t> first_index_of_mode(std::span<const double> values) {
  std::unordered_map<double, std::size_t> slot_of_value;
  std::vector<Tally> tallies;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Values match by exact equality, so 10.0 and 10.01 are tallied apart. For 9, 10, 10, 9 both
    // tallies reach 2 and index 0 is returned; an empty input gives none.
    const auto [it, inserted] = slot_of_value.try_emplace(values[i], tallies.size());
    if (inserted) {
      tallies.push_back({i, 1});
    } else {
      ++tallies[it->second].count;
    }
  }
  std::optional<std::size_t> best;
  std::size_t best_count = 0;
  // Tallies are in first-seen order, so a strict comparison keeps the earliest on a tie.
  for (const Tally& tally : tallies) {
    if (tally.count > best_count) {
      best_count = tally.count;
      best = tally.first_index;
    }
  }
  return best;
}

std::vector<std::size_t> indices_at_most(std::span<const double> values, double threshold) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The threshold itself is kept, and a NaN is not.
    if (values[i] <= threshold) {
      kept.push_back(i);
    }
  }
  return kept;
}

}  // namespace kavo::tables
