#pragma once

// The trim of table grids: trailing blank cells cut, blank rows dropped, rows padded to one width.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/text/utf8_space.hpp"

namespace kavo::tables {

template <class Cell>
struct TrimmedTable {
  std::vector<std::vector<Cell>> rows;
  std::vector<std::size_t> kept;  // the input row of every trimmed row
};

template <class Cell>
TrimmedTable<Cell> trim_empty_cells(const std::vector<std::vector<Cell>>& table) {
  TrimmedTable<Cell> out;
  std::size_t width = 0;
  for (std::size_t r = 0; r < table.size(); ++r) {
    const auto& row = table[r];
    std::size_t filled = row.size();
    while (filled > 0 && text::is_blank(std::basic_string_view<typename Cell::value_type>(row[filled - 1]))) --filled;
    if (filled == 0) continue;
    out.rows.emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(filled));
    out.kept.push_back(r);
    width = std::max(width, filled);
  }
  for (auto& row : out.rows) row.resize(width);
  return out;
}

}  // namespace kavo::tables
