/*
 * Lays table cells with row and column spans out on a rectangular grid. build_span_grid() works in
 * two passes: grid_width() feeds the rows to a SpanSizer and throws once the table passes the slot
 * budget, then the second pass places the cells in a grid of that width. Rows must reach a
 * SpanSizer from the top down, since it carries open row spans from one row to the next. Negative
 * columns count from the right-hand edge.
 */
#include "kavo/tables/span_grid.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace kavo::tables {

namespace {

std::int64_t capped(std::int64_t colspan, const SpanLimits& limits) { return std::min(colspan, limits.max_colspan); }

// Sums of many bounded spans stay far inside 64 bits when held to this.
constexpr std::int64_t kSumBound = std::int64_t{1} << 62;

std::int64_t bounded_sum(std::int64_t a, std::int64_t b) { return std::clamp(a + b, -kSumBound, kSumBound); }

void check_bounded(const char* name, std::int64_t value, std::int64_t low) {
  if (value < low || value > kSpanBound) {
    throw std::invalid_argument(std::string(name) + " " + std::to_string(value) + " is outside [" +
                                std::to_string(low) + ", " + std::to_string(kSpanBound) + "]");
  }
}

void check_size(const char* name, std::size_t value) {
  if (value > static_cast<std::size_t>(kSpanBound)) {
    throw std::invalid_argument(std::string(name) + " " + std::to_string(value) + " is above " +
                                std::to_string(kSpanBound));
  }
}

void check_cell(const SpanCell& cell) {
  check_bounded("rowspan", cell.rowspan, -kSpanBound);
  check_bounded("colspan", cell.colspan, -kSpanBound);
}

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The width is a lower bound because grid_width() stops at the first row that breaks the budget.
[[noreturn]] void over_budget(std::size_t rows, std::int64_t width, const SpanLimits& limits) {
  throw std::invalid_argument("table of " + std::to_string(rows) + " rows and at least " + std::to_string(width) +
                              " columns exceeds the budget of " + std::to_string(limits.max_slots) + " slots");
}

// A rowspan of 0 reaches to the last row: from row 2 of 5 it covers 3.
std::int64_t rows_covered(std::int64_t rowspan, std::size_t row_count, std::size_t row) {
  return rowspan == 0 ? static_cast<std::int64_t>(row_count - row) : rowspan;
}

using OpenSpans = std::map<std::int64_t, std::int64_t>;

// Open spans map a column to the rows it still has to cover, the current one included. Ending a
// row takes one off, so 3 becomes 2 and 1 is erased.
void close_row(OpenSpans& open) {
  for (auto it = open.begin(); it != open.end();) {
    if (it->second > 1) {
      --it->second;
      ++it;
    } else {
      it = open.erase(it);
    }
  }
}

bool held(const OpenSpans& open, std::int64_t col) {
  const auto it = open.find(col);
  return it != open.end() && it->second != 0;
}

// The slots of a cell inside the grid: rows [0, dr_end), column offsets [dc_begin, dc_end).
struct SlotBounds {
  std::int64_t dr_end;
  std::int64_t dc_begin;
  std::int64_t dc_end;
};

SlotBounds slot_bounds(std::size_t rows, std::size_t width, std::size_t row, std::int64_t col, std::int64_t rowspan,
                       std::int64_t colspan) {
  const auto w = static_cast<std::int64_t>(width);
  const std::int64_t rows_left = static_cast<std::int64_t>(rows) - static_cast<std::int64_t>(row);
  // Cuts a cell off at the grid's edges. With width 4, a cell at column 3 with colspan 3 keeps one
  // slot; one at column -6 starts at offset 2, because -4 is the leftmost column when counting
  // from the right.
  return {std::min(rowspan, rows_left), std::max<std::int64_t>(0, -w - col), std::min(colspan, w - col)};
}

std::size_t slot_column(std::int64_t at, std::size_t width) {
  return static_cast<std::size_t>(at < 0 ? at + static_cast<std::int64_t>(width) : at);
}

void place(SpanGrid& grid, OpenSpans& open, std::int64_t cell, std::size_t row, std::int64_t col,
           std::int64_t rowspan, std::int64_t colspan) {
  const SlotBounds b = slot_bounds(grid.rows, grid.width, row, col, rowspan, colspan);
  for (std::int64_t dr = 0; dr < b.dr_end; ++dr) {
    const std::size_t base = (row + static_cast<std::size_t>(dr)) * grid.width;
    for (std::int64_t dc = b.dc_begin; dc < b.dc_end; ++dc) {
      const std::int64_t at = col + dc;
      grid.slots[base + slot_column(at, grid.width)] = cell;
      open[at] = rowspan;
    }
  }
}

}  // namespace

std::int64_t span_attribute(std::string_view value, SpanKind kind) {
  while (!value.empty() && is_ascii_blank(value.front())) value.remove_prefix(1);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  const std::int64_t limit = kind == SpanKind::row ? kMaxRowspan : kMaxColspan;
  std::int64_t read = 0;
  std::size_t digits = 0;
  for (; digits < value.size() && value[digits] >= '0' && value[digits] <= '9'; ++digits) {
    // Held to the limit at each digit, so a long number cannot overflow. Reading stops at the
    // first other character: "2px" gives 2, "-0" gives 0, and "-3" or no digits at all give 1.
    read = std::min(read * 10 + (value[digits] - '0'), limit);
  }
  if (digits == 0 || (negative && read != 0)) return 1;
  return read;
}

void check_limits(const SpanLimits& limits) {
  check_bounded("max_colspan", limits.max_colspan, 1);
  check_bounded("max_slots", limits.max_slots, 0);
}

std::int64_t row_width(std::span<const SpanCell> cells, std::size_t carried, const SpanLimits& limits) {
  check_bounded("max_colspan", limits.max_colspan, 1);
  check_size("carried", carried);
  std::int64_t need = cells.empty() ? 0 : 1;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    check_cell(cells[i]);
    // The last cell counts as one column whatever its colspan, since the build cuts it at the
    // edge. Colspans 2 and 3 with one span carried need 1 + 2 + 1 = 4.
    if (i + 1 == cells.size()) break;
    const std::int64_t colspan = capped(cells[i].colspan, limits);
    need = bounded_sum(need, colspan == 0 ? 1 : colspan);
  }
  return bounded_sum(need, static_cast<std::int64_t>(carried));
}

SpanSizer::SpanSizer(const SpanLimits& limits) : limits_(limits) { check_limits(limits); }

void SpanSizer::add_row(std::span<const SpanCell> cells) {
  const auto closing = closing_.find(rows_);
  // Spans that ended just above this row are released first, or they would still widen it. A
  // rowspan of 3 in row 0 is filed under row 3; a rowspan of 0 is counted open but filed nowhere,
  // so it stays open.
  if (closing != closing_.end()) {
    open_ -= closing->second;
    closing_.erase(closing);
  }
  width_ = std::max(width_, row_width(cells, open_, limits_));
  for (const SpanCell& cell : cells) {
    if (cell.rowspan == 0) {
      ++open_;
    } else if (cell.rowspan > 1) {
      ++open_;
      ++closing_[rows_ + static_cast<std::size_t>(cell.rowspan)];
    }
  }
  ++rows_;
}

std::vector<std::pair<std::size_t, std::int64_t>> covered_slots(std::size_t rows, std::size_t width, std::size_t row,
                                                                std::int64_t col, std::int64_t rowspan,
                                                                std::int64_t colspan) {
  check_size("rows", rows);
  check_size("width", width);
  check_size("row", row);
  check_bounded("col", col, -kSpanBound);
  check_cell({rowspan, colspan});
  std::vector<std::pair<std::size_t, std::int64_t>> out;
  const SlotBounds b = slot_bounds(rows, width, row, col, rowspan, colspan);
  for (std::int64_t dr = 0; dr < b.dr_end; ++dr) {
    for (std::int64_t dc = b.dc_begin; dc < b.dc_end; ++dc) out.emplace_back(row + static_cast<std::size_t>(dr), col + dc);
  }
  return out;
}

std::size_t grid_width(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits) {
  SpanSizer sizer(limits);
  // Comparing with a quotient keeps width times rows within max_slots without multiplying; the
  // allocation in build_span_grid() relies on it.
  const std::int64_t max_width = rows.empty() ? 0 : limits.max_slots / static_cast<std::int64_t>(rows.size());
  for (const auto& row : rows) {
    sizer.add_row(row);
    if (!rows.empty() && sizer.width() > max_width) over_budget(rows.size(), sizer.width(), limits);
  }
  return static_cast<std::size_t>(std::max<std::int64_t>(0, sizer.width()));
}

SpanGrid build_span_grid(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits) {
  SpanGrid grid;
  grid.width = grid_width(rows, limits);
  grid.rows = rows.size();
  // A slot that no cell covers keeps -1.
  grid.slots.assign(grid.width * grid.rows, -1);
  OpenSpans open;
  const auto width = static_cast<std::int64_t>(grid.width);
  std::int64_t cell_index = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::int64_t offset = 0;
    const auto& cells = rows[r];
    for (std::size_t p = 0; p < cells.size(); ++p, ++cell_index) {
      // offset is how far a cell's column runs ahead of its index. If column 0 is held from above,
      // the first cell goes to column 1; with a colspan of 2 the offset becomes 2 and the next
      // cell lands in column 3.
      std::int64_t col = static_cast<std::int64_t>(p) + offset;
      while (held(open, col)) {
        ++offset;
        ++col;
      }
      const std::int64_t rowspan = rows_covered(cells[p].rowspan, rows.size(), r);
      // Recorded apart from place(), which marks columns inside the grid alone and so may mark
      // none, as with a negative colspan.
      open[col] = rowspan;
      std::int64_t colspan = capped(cells[p].colspan, limits);
      if (colspan == 0) colspan = width - col;
      offset = bounded_sum(offset, colspan - 1);
      place(grid, open, cell_index, r, col, rowspan, colspan);
    }
    close_row(open);
  }
  // What is left are spans running past the last row: a rowspan of 3 starting there leaves 2.
  grid.rowspans.assign(open.begin(), open.end());
  return grid;
}

}  // namespace kavo::tables
