/*
 * Sorts word indices into table cells by where the centre of each word lies, leaving words off the
 * page, outside the table or in no cell in remaining.
 */
#include "kavo/tables/cell_injection.hpp"

#include <algorithm>

namespace kavo::tables {

namespace {

bool lies_in_table(const WordPlace& word, std::int64_t page, const Box& table) {
  return word.page == page && word.box && holds_centre(table, *word.box);
}

}  // namespace

CellAssignment assign_words_to_cells(std::span<const WordPlace> words, std::int64_t page,
                                     const Box& table, std::span<const Box> cells) {
  CellAssignment assignment{std::vector<std::vector<std::size_t>>(cells.size()), {}};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const WordPlace& word = words[i];
    if (lies_in_table(word, page, table)) {
      // The first cell holding the centre wins, so overlapping cells do not both take a word and
      // each index lands in exactly one list.
      const auto cell = std::ranges::find_if(cells, [&](const Box& c) { return holds_centre(c, *word.box); });
      if (cell != cells.end()) {
        assignment.cell_words[static_cast<std::size_t>(cell - cells.begin())].push_back(i);
        continue;
      }
    }
    assignment.remaining.push_back(i);
  }
  return assignment;
}

}  // namespace kavo::tables
