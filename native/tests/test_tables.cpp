#include <gtest/gtest.h>

#include <vector>

#include "kavo/tables/box.hpp"
#include "kavo/tables/cell_injection.hpp"
#include "kavo/tables/font_sizes.hpp"

using kavo::tables::assign_words_to_cells;
using kavo::tables::Box;
using kavo::tables::first_index_of_mode;
using kavo::tables::indices_at_most;
using kavo::tables::is_inside;
using kavo::tables::WordPlace;
using Indices = std::vector<std::size_t>;

namespace {

constexpr Box kCell{10, 20, 30, 20};

}  // namespace

TEST(IsInside, BoundsAreInclusiveWithoutTolerance) {
  EXPECT_TRUE(is_inside(kCell, kCell));
  EXPECT_TRUE(is_inside({12, 18, 28, 22}, kCell));
  EXPECT_TRUE(is_inside({10, 11, 30, 29}, kCell));  // touches left and bottom from inside
  EXPECT_FALSE(is_inside({9, 18, 28, 22}, kCell));
  EXPECT_FALSE(is_inside({12, 21, 28, 22}, kCell));
  EXPECT_FALSE(is_inside({12, 18, 31, 22}, kCell));
  EXPECT_FALSE(is_inside({12, 18, 28, 19}, kCell));
}

TEST(FirstIndexOfMode, MostFrequentValueWinsAndFirstSeenBreaksTies) {
  const std::vector<double> none;
  EXPECT_EQ(first_index_of_mode(none), std::nullopt);
  const std::vector<double> majority{24, 10, 12, 10, 24, 10};
  EXPECT_EQ(first_index_of_mode(majority), 1U);
  const std::vector<double> tie{12, 10, 10, 12};
  EXPECT_EQ(first_index_of_mode(tie), 0U);
  const std::vector<double> integral_and_real{10.0, 9.5, 10};
  EXPECT_EQ(first_index_of_mode(integral_and_real), 0U);
}

TEST(IndicesAtMost, KeepsValuesUpToTheThresholdInOrder) {
  const std::vector<double> sizes{10, 24, 20, 12, 20.5};
  EXPECT_EQ(indices_at_most(sizes, 20), (Indices{0, 2, 3}));
  EXPECT_EQ(indices_at_most(sizes, 0), Indices{});
  EXPECT_EQ(indices_at_most(std::vector<double>{}, 20), Indices{});
}

TEST(AssignWordsToCells, WordsGoToTheFirstCellHoldingTheirCentreInWordOrder) {
  const Box table{0, 100, 100, 0};
  const std::vector<Box> cells{{0, 50, 100, 0}, {50, 100, 100, 0}, {0, 100, 100, 0}};
  const std::vector<WordPlace> words{
      {1, Box{60, 70, 20, 10}},  // second cell
      {1, Box{5, 20, 20, 10}},   // first cell, also inside the overlapping third
      {1, Box{45, 55, 40, 30}},  // centre on the border of the first two: the second, whose left edge it is
      {1, Box{22, 30, 20, 10}},  // first cell again
      {1, Box{30, 60, 20, 10}},  // across the border, most of it in the first
  };
  const auto assignment = assign_words_to_cells(words, 1, table, cells);
  EXPECT_EQ(assignment.cell_words, (std::vector<Indices>{{1, 3, 4}, {0, 2}, {}}));
  EXPECT_EQ(assignment.remaining, Indices{});
}

TEST(AssignWordsToCells, WordsWhoseCentreNoCellHoldsRemainInOrder) {
  const Box table{0, 100, 100, 0};
  const std::vector<Box> cells{{0, 50, 50, 0}, {50, 100, 50, 0}};
  const std::vector<WordPlace> words{
      {2, Box{5, 20, 20, 10}},             // another page
      {std::nullopt, Box{5, 20, 20, 10}},  // no page
      {1, std::nullopt},                   // no box
      {1, Box{5, 20, 70, 60}},             // inside the table, in no cell
      {1, Box{95, 111, 20, 10}},           // reaching out of the table, its centre outside
      {1, Box{95, 101, 20, 10}},           // reaching out of the table by a point, its centre inside
      {1, Box{50, 100, 50, 0}},            // equals the second cell
  };
  const auto assignment = assign_words_to_cells(words, 1, table, cells);
  EXPECT_EQ(assignment.cell_words, (std::vector<Indices>{{}, {5, 6}}));
  EXPECT_EQ(assignment.remaining, (Indices{0, 1, 2, 3, 4}));
}

TEST(AssignWordsToCells, TableWithoutCellsKeepsEveryWord) {
  const std::vector<WordPlace> words{{1, Box{5, 20, 20, 10}}};
  const auto assignment = assign_words_to_cells(words, 1, {0, 100, 100, 0}, {});
  EXPECT_TRUE(assignment.cell_words.empty());
  EXPECT_EQ(assignment.remaining, Indices{0});
}
