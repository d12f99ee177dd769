#pragma once

// The span grid of HTML tables: the width a list of rows needs and the cell standing in each slot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kavo::tables {

struct SpanCell {
  std::int64_t rowspan = 1;
  // Empty when the value is no integer: allowed on a row's last cell only, where it stops the fill.
  std::optional<std::int64_t> colspan = 1;
};

struct SpanLimits {
  std::int64_t max_colspan = 1000;
  std::int64_t max_slots = 10'000'000;
};

struct SpanGrid {
  std::size_t width = 0;
  std::size_t rows = 0;
  std::vector<std::int64_t> slots;  // row-major, the running index of the cell standing there or -1
  std::vector<std::pair<std::int64_t, std::int64_t>> rowspans;  // open rowspans after the fill, by column
  std::optional<std::size_t> stopped_at;  // running index of the cell whose colspan stopped the fill
};

// Throws std::invalid_argument when a row's non-last colspan is no integer or the grid exceeds the slot budget.
std::size_t grid_width(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits);

SpanGrid build_span_grid(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits);

}  // namespace kavo::tables
