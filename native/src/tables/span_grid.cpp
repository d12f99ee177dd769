#include "kavo/tables/span_grid.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace kavo::tables {

namespace {

std::int64_t capped(std::int64_t colspan, const SpanLimits& limits) { return std::min(colspan, limits.max_colspan); }

std::int64_t rows_covered(std::int64_t rowspan, std::size_t row_count, std::size_t row) {
  return rowspan == 0 ? static_cast<std::int64_t>(row_count - row) : rowspan;
}

using OpenSpans = std::map<std::int64_t, std::int64_t>;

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

class Filler {
 public:
  Filler(SpanGrid& grid, OpenSpans& open) : grid_(grid), open_(open) {}

  // Visits only the slots inside the grid, however far the spans reach.
  void place(std::int64_t cell, std::size_t row, std::int64_t col, std::int64_t rowspan, std::int64_t colspan) {
    const auto width = static_cast<std::int64_t>(grid_.width);
    const auto row_end = static_cast<std::int64_t>(grid_.rows) - static_cast<std::int64_t>(row);
    const std::int64_t dr_end = std::min(rowspan, row_end);
    const std::int64_t dc_begin = std::max<std::int64_t>(0, -width - col);
    const std::int64_t dc_end = std::min(colspan, width - col);
    for (std::int64_t dr = 0; dr < dr_end; ++dr) {
      for (std::int64_t dc = dc_begin; dc < dc_end; ++dc) {
        const std::int64_t at = col + dc;
        const std::int64_t slot = at < 0 ? at + width : at;
        grid_.slots[(row + static_cast<std::size_t>(dr)) * grid_.width + static_cast<std::size_t>(slot)] = cell;
        open_[at] = rowspan;
      }
    }
  }

 private:
  SpanGrid& grid_;
  OpenSpans& open_;
};

bool held(const OpenSpans& open, std::int64_t col) {
  const auto it = open.find(col);
  return it != open.end() && it->second != 0;
}

}  // namespace

std::size_t grid_width(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits) {
  std::int64_t width = 0;
  std::vector<std::int64_t> carried;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& cells = rows[r];
    std::int64_t need = cells.empty() ? 0 : 1;
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
      if (!cells[i].colspan) throw std::invalid_argument("colspan of a cell that is not last is no integer");
      const std::int64_t colspan = capped(*cells[i].colspan, limits);
      need += colspan == 0 ? 1 : colspan;
    }
    need += static_cast<std::int64_t>(carried.size());
    width = std::max(width, need);
    for (const SpanCell& cell : cells) carried.push_back(rows_covered(cell.rowspan, rows.size(), r));
    std::vector<std::int64_t> next;
    for (const std::int64_t span : carried) {
      if (span > 1) next.push_back(span - 1);
    }
    carried = std::move(next);
  }
  const auto size = static_cast<std::size_t>(width);
  if (!rows.empty() && size > static_cast<std::size_t>(limits.max_slots) / rows.size()) {
    throw std::invalid_argument("table of " + std::to_string(rows.size()) + " rows and " + std::to_string(size) +
                                " columns exceeds the budget of " + std::to_string(limits.max_slots) + " slots");
  }
  return size;
}

SpanGrid build_span_grid(std::span<const std::vector<SpanCell>> rows, const SpanLimits& limits) {
  SpanGrid grid;
  grid.width = grid_width(rows, limits);
  grid.rows = rows.size();
  grid.slots.assign(grid.width * grid.rows, -1);
  OpenSpans open;
  Filler filler(grid, open);
  const auto width = static_cast<std::int64_t>(grid.width);
  std::int64_t cell_index = 0;
  for (std::size_t r = 0; r < rows.size() && !grid.stopped_at; ++r) {
    std::int64_t offset = 0;
    const auto& cells = rows[r];
    for (std::size_t p = 0; p < cells.size(); ++p, ++cell_index) {
      std::int64_t col = static_cast<std::int64_t>(p) + offset;
      while (held(open, col)) {
        ++offset;
        ++col;
      }
      const std::int64_t rowspan = rows_covered(cells[p].rowspan, rows.size(), r);
      open[col] = rowspan;
      if (!cells[p].colspan) {
        grid.stopped_at = static_cast<std::size_t>(cell_index);
        break;
      }
      std::int64_t colspan = capped(*cells[p].colspan, limits);
      if (colspan == 0) colspan = width - col;
      offset += colspan - 1;
      filler.place(cell_index, r, col, rowspan, colspan);
    }
    if (!grid.stopped_at) close_row(open);
  }
  grid.rowspans.assign(open.begin(), open.end());
  return grid;
}

}  // namespace kavo::tables
