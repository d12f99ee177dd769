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
  std::int64_t max_slots = 2'000'000;
};

struct SpanGrid {
  std::size_t width = 0;
  std::size_t rows = 0;
  std::vector<std::int64_t> slots;  // row-major, the running index of the cell standing there or -1
  std::vector<std::pair<std::int64_t, std::int64_t>> rowspans;  // open rowspans after the fill, by column
  std::optional<std::size_t> stopped_at;  // running index of the cell whose colspan stopped the fill
};

// Columns one row needs: its cells but the last by colspan (0 counts one), one for the last, one per carried rowspan.
// Throws std::invalid_argument when the colspan of a cell that is not last is no integer.
std::int64_t row_width(std::span<const SpanCell> cells, std::size_t carried, const SpanLimits& limits);

// The (row, column) pairs a cell covers inside a grid; a negative column counts from the row's end and is kept as is.
std::vector<std::pair<std::size_t, std::int64_t>> covered_slots(std::size_t rows, std::size_t width, std::size_t row,
                                                                std::int64_t col, std::int64_t rowspan,
                                                                std::int64_t colspan);

// Throws std::invalid_argument when sizing fails or the grid exceeds the slot budget.
std::size_t grid_width(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits);

SpanGrid build_span_grid(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits);

}  // namespace kavo::tables
