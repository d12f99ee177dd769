/*
 * Tests how table cells with row and column spans are laid out on a rectangular grid.
 * Parameterised cases compare whole grids and span attribute values, and the remaining tests cover
 * row widths, slot coverage, the row-by-row sizer and the limits on size. Grids are written row by
 * row, each slot holding the number of its cell in reading order, or -1 where no cell lies.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kavo/tables/span_grid.hpp"

namespace {

using kavo::tables::SpanCell;
using Rows = std::vector<std::vector<SpanCell>>;

// A SpanCell is given as rowspan, then colspan. For "colspan_fills_row", cell 0 takes two columns
// and cell 1 the third; the next row holds cells 2 and 3 and leaves its last slot at -1.
struct GridCase {
  std::string name;
  Rows rows;
  std::size_t width;
  std::vector<std::int64_t> slots;
};

class SpanGridExamples : public ::testing::TestWithParam<GridCase> {};

TEST_P(SpanGridExamples, FillsEachSlotWithTheLastCellWrittenThere) {
  const GridCase& c = GetParam();
  const auto grid = kavo::tables::build_span_grid(c.rows, {});
  EXPECT_EQ(grid.width, c.width);
  EXPECT_EQ(grid.slots, c.slots);
}

const SpanCell plain{1, 1};

// A row's last cell adds one column to the width whatever its colspan, which is why a lone {1, 3}
// gives width 1. In "later_write_wins", cell 1 reaches down into the second row, but cell 2 spans
// both columns there and replaces it.
INSTANTIATE_TEST_SUITE_P(
    Tables, SpanGridExamples,
    ::testing::Values(
        GridCase{"last_cell_counts_one_column", {{{1, 3}}}, 1, {0}},
        GridCase{"colspan_fills_row", {{{1, 2}, plain}, {plain, plain}}, 3, {0, 0, 1, 2, 3, -1}},
        GridCase{"rowspan_moves_next_row_right", {{{2, 1}, plain}, {plain}}, 2, {0, 1, 0, 2}},
        GridCase{"rowspan_zero_to_the_end", {{{0, 1}, plain}, {plain}, {plain}}, 2, {0, 1, 0, 2, 0, 3}},
        GridCase{"block_span_loses_cell_outside", {{{2, 2}, plain}, {plain, plain}}, 3, {0, 0, 1, 0, 0, 2}},
        GridCase{"colspan_zero_to_right_edge", {{plain, plain, plain}, {{1, 0}, plain}}, 3, {0, 1, 2, 3, 3, 3}},
        GridCase{"ragged_rows_padded", {{plain, plain, plain}, {plain, plain}}, 3, {0, 1, 2, 3, 4, -1}},
        GridCase{"later_write_wins", {{plain, {2, 1}}, {{1, 2}}}, 2, {0, 1, 2, 2}},
        GridCase{"negative_colspan_counts_from_row_end", {{plain, plain, plain}, {{1, -1}, plain, plain}}, 3,
                 {0, 1, 2, -1, 5, 4}},
        GridCase{"spanning_first_cell_loses_the_last_of_next_row", {{{2, 2}}, {plain, plain}}, 3, {0, 0, -1, 0, 0, 1}},
        GridCase{"last_colspan_does_not_widen", {{plain, {1, 3}}}, 2, {0, 1}},
        GridCase{"first_row_spans_two_columns", {{{1, 2}}, {plain, plain}}, 2, {0, 0, 1, 2}},
        GridCase{"no_rows", {}, 0, {}},
        GridCase{"huge_rowspan_clamped_to_grid", {{{100000, 1}, plain}, {plain}, {plain}}, 2, {0, 1, 0, 2, 0, 3}}),
    [](const auto& info) { return info.param.name; });

struct AttributeCase {
  std::string value;
  kavo::tables::SpanKind kind;
  std::int64_t expected;
};

class SpanAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(SpanAttributes, ReadsLeadingDigitsAsBrowsersDo) {
  EXPECT_EQ(kavo::tables::span_attribute(GetParam().value, GetParam().kind), GetParam().expected);
}

constexpr auto kRow = kavo::tables::SpanKind::row;
constexpr auto kColumn = kavo::tables::SpanKind::column;

// Digits are read up to the first other character, so "0x2" gives 0 and "2.5" gives 2. Without
// leading ASCII digits, or with a negative number, the result is 1. Columns are capped at 1000 and
// rows at 65534, and forty nines, too large for 64 bits, still end at the row cap.
INSTANTIATE_TEST_SUITE_P(
    Values, SpanAttributes,
    ::testing::Values(AttributeCase{"3", kColumn, 3}, AttributeCase{" \t\r\n\f+4 ", kColumn, 4},
                      AttributeCase{"2px", kColumn, 2}, AttributeCase{"2.5", kRow, 2}, AttributeCase{"0x2", kColumn, 0},
                      AttributeCase{"0", kRow, 0}, AttributeCase{"-0", kRow, 0}, AttributeCase{"-1", kColumn, 1},
                      AttributeCase{"", kColumn, 1}, AttributeCase{"x2", kColumn, 1}, AttributeCase{"+", kRow, 1},
                      AttributeCase{"\xef\xbc\x92", kColumn, 1}, AttributeCase{"1001", kColumn, 1000},
                      AttributeCase{"1001", kRow, 1001}, AttributeCase{"65535", kRow, 65534},
                      AttributeCase{std::string(40, '9'), kRow, 65534}));

TEST(SpanGrid, ColspanAboveTheCapCountsAsTheCap) {
  const Rows rows{{{1, 5'000'000}, plain}};
  const auto grid = kavo::tables::build_span_grid(rows, {.max_colspan = 1000, .max_slots = 10'000});
  // The first cell counts as 1000 columns and the last as one.
  EXPECT_EQ(grid.width, 1001u);
}

TEST(SpanGrid, RowWidthCountsCarriedSpansAndTheLastCellAsOneColumn) {
  const std::vector<SpanCell> cells{{1, 0}, {1, 4}, {1, 9}};
  // Colspan 0 counts as one column, the second cell as four, the last as one despite its 9, and
  // two are carried from rows above: 8.
  EXPECT_EQ(kavo::tables::row_width(cells, 2, {}), 1 + 4 + 1 + 2);
  EXPECT_EQ(kavo::tables::row_width({}, 3, {}), 3);
}

TEST(SpanGrid, CoveredSlotsStayInsideTheGrid) {
  using Slots = std::vector<std::pair<std::size_t, std::int64_t>>;
  EXPECT_EQ(kavo::tables::covered_slots(2, 2, 1, 1, 100000, 100000), (Slots{{1, 1}}));
  // Five columns starting at -2 run to 2, and the negative ones are kept. Starting at -9 they
  // would end at -5, below -3 for a grid three wide, so the next check expects nothing.
  EXPECT_EQ(kavo::tables::covered_slots(1, 3, 0, -2, 1, 5), (Slots{{0, -2}, {0, -1}, {0, 0}, {0, 1}, {0, 2}}));
  EXPECT_TRUE(kavo::tables::covered_slots(1, 3, 0, -9, 1, 5).empty());
  EXPECT_TRUE(kavo::tables::covered_slots(3, 3, 0, 0, -1, 2).empty());
}

TEST(SpanGrid, GridOverTheSlotBudgetFails) {
  // The colspan of 600 is under its cap, so the slot budget decides: 601 columns by two rows make
  // 1202 slots.
  const Rows rows{{{1, 600}, plain}, {plain}};
  EXPECT_THROW(kavo::tables::build_span_grid(rows, {.max_colspan = 1000, .max_slots = 1000}), std::invalid_argument);
}

}  // namespace

namespace {

TEST(SpanGrid, SizerMatchesTheGridWidthRowByRow) {
  // The first row is 1 + 2 + 1 = 4 wide. The last reaches 4 as well, with three cells of its own
  // and the column that rowspan 0 still holds open.
  const Rows rows{{{3, 1}, {1, 2}, plain}, {plain}, {{0, 1}, plain}, {plain}, {plain, plain, plain}};
  kavo::tables::SpanSizer sizer({});
  for (const auto& row : rows) sizer.add_row(row);
  EXPECT_EQ(static_cast<std::size_t>(sizer.width()), kavo::tables::grid_width(rows, {}));
  EXPECT_EQ(sizer.width(), 4);
  EXPECT_EQ(sizer.rows(), rows.size());
}

TEST(SpanGrid, ValuesOutOfBoundsAreRefused) {
  // Doubling this value already overflows a signed 64-bit integer.
  const std::int64_t huge = std::int64_t{1} << 62;
  EXPECT_THROW(kavo::tables::build_span_grid(Rows{{plain}}, {.max_colspan = -1, .max_slots = -1}),
               std::invalid_argument);
  EXPECT_THROW(kavo::tables::build_span_grid(Rows{{{huge, 1}}}, {}), std::invalid_argument);
  EXPECT_THROW(kavo::tables::build_span_grid(Rows{{{1, -huge}, plain}}, {}), std::invalid_argument);
  EXPECT_THROW(kavo::tables::covered_slots(1, 1, 0, -huge, 1, 1), std::invalid_argument);
}

TEST(SpanGrid, RowspansToTheEndStopAtTheBudgetAfterFewRows) {
  // Each row carries the open columns of the rows above and adds one, so row n is n columns wide.
  // A finished grid would need 200,000 by 200,000 slots; the message must show that the width was
  // still 11 when the build gave up.
  const Rows rows(200'000, std::vector<SpanCell>{{0, 1}});
  try {
    kavo::tables::build_span_grid(rows, {});
    FAIL() << "the grid was built";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("at least 11 columns"), std::string::npos) << error.what();
  }
}

}  // namespace
