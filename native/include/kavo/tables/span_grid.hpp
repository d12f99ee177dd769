#pragma once

// The span grid of HTML tables: the width a list of rows needs and the cell standing in each slot.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo::tables {

// Spans, limits and grid sizes beyond this reach past any grid that fits in memory; refused as bad input.
inline constexpr std::int64_t kSpanBound = std::int64_t{1} << 40;

// HTML's own limits on span values.
inline constexpr std::int64_t kMaxColspan = 1000;
inline constexpr std::int64_t kMaxRowspan = 65534;

enum class SpanKind { row, column };

// A rowspan or colspan value as browsers read it: ASCII blanks, an optional sign, then the leading ASCII digits.
// No digits or a negative value reads 1; a value above HTML's limit for its kind reads that limit.
std::int64_t span_attribute(std::string_view value, SpanKind kind);

struct SpanCell {
  std::int64_t rowspan = 1;
  std::int64_t colspan = 1;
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
};

// The grid width of rows given one at a time, in time linear in their cells. A rowspan of 0 stays open to the end.
class SpanSizer {
 public:
  explicit SpanSizer(const SpanLimits& limits);
  void add_row(std::span<const SpanCell> cells);
  std::int64_t width() const { return width_; }
  std::size_t rows() const { return rows_; }

 private:
  SpanLimits limits_;
  std::int64_t width_ = 0;
  std::size_t rows_ = 0;
  std::size_t open_ = 0;                          // rowspans from earlier rows covering the next row
  std::map<std::size_t, std::size_t> closing_;  // row index -> rowspans that stop covering from there on
};

// Throws std::invalid_argument naming the value when a limit is not in [1, kSpanBound] (slots: [0, kSpanBound]).
void check_limits(const SpanLimits& limits);

// Columns one row needs: its cells but the last by colspan (0 counts one), one for the last, one per carried rowspan.
// Throws std::invalid_argument when a value is out of bounds.
std::int64_t row_width(std::span<const SpanCell> cells, std::size_t carried, const SpanLimits& limits);

// The (row, column) pairs a cell covers inside a grid; a negative column counts from the row's end and is kept as is.
std::vector<std::pair<std::size_t, std::int64_t>> covered_slots(std::size_t rows, std::size_t width, std::size_t row,
                                                                std::int64_t col, std::int64_t rowspan,
                                                                std::int64_t colspan);

// Throws std::invalid_argument when sizing fails or the grid exceeds the slot budget; the budget is checked as each
// row is sized, so a table far over it stops early.
std::size_t grid_width(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits);

SpanGrid build_span_grid(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits);

}  // namespace kavo::tables
