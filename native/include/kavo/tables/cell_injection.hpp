#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kavo/tables/box.hpp"

namespace kavo::tables {

// Where a word stands: its page and its box, either of which may be unknown.
struct WordPlace {
  std::optional<std::int64_t> page;
  std::optional<Box> box;
};

struct CellAssignment {
  // Per cell, the indices of the words written into it, in word order.
  std::vector<std::vector<std::size_t>> cell_words;
  // The indices of the words that no cell took, in word order.
  std::vector<std::size_t> remaining;
};

// Offers each word on `page` whose centre lies in `table` to the cells in order; the first cell that holds
// its centre takes it, so a word goes into one cell at most. A word that sticks out of its cell (glyph
// boxes of text set close to a rule reach past it) still belongs to the cell most of it lies in.
[[nodiscard]] CellAssignment assign_words_to_cells(std::span<const WordPlace> words, std::int64_t page,
                                                   const Box& table, std::span<const Box> cells);

}  // namespace kavo::tables
