#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace kavo::tables {

// Index of the first occurrence of the most frequent value; among values counted equally
// often, the one that occurs first wins. None for an empty list.
[[nodiscard]] std::optional<std::size_t> first_index_of_mode(std::span<const double> values);

// Indices, in order, of the values that do not exceed `threshold`.
[[nodiscard]] std::vector<std::size_t> indices_at_most(std::span<const double> values, double threshold);

}  // namespace kavo::tables
