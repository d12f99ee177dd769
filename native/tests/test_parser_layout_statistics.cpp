/*
 * Checks the page-layout statistics that tell headers, footers, footnotes and heading levels from
 * ordinary text. The header and footer steps build on one another: a table of how often a position
 * recurs over page runs is widened by a tolerance, the recurrence of the running text is counted
 * in a similar way, and both go into the marking. Footnotes and heading ranks rest on font styles,
 * compared with those of the body text. In a position the first number is the bottom and the
 * second the top, both growing down the page. The input vectors are parallel, with one entry per
 * element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "kavo/parser/layout_statistics.hpp"

namespace kp = kavo::parser;
using kp::Kind;
using Positions = std::vector<std::optional<kp::Position>>;

// A run ends when the page changes between successive elements at one position. For (50, 40) the
// pages read 1, 1, 2, 1, which makes three runs, so coming back to page 1 counts again. The
// element without a position adds no row, and each row keeps the index of the element that first
// had its position.
TEST(YCoordinatePageFrequency, CountsPageRunsNotElements) {
  const Positions positions = {kp::Position{50, 40}, kp::Position{50, 40}, std::nullopt, kp::Position{60, 50},
                               kp::Position{50, 40}, kp::Position{50, 40}};
  const std::vector<kp::PageKey> pages = {1.0, 1.0, 2.0, 1.0, 2.0, 1.0};
  const auto table = kp::y_coordinate_page_frequency(positions, pages);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].first_index, 0u);
  EXPECT_EQ(table[0].count, 3);  // page 1, page 2, page 1 again: three runs
  EXPECT_EQ(table[1].first_index, 3u);
  EXPECT_EQ(table[1].count, 1);
}

// Two missing pages compare as equal, so elements without a page number share a run instead of
// each starting a new one.
TEST(YCoordinatePageFrequency, NullPagesFormOneRun) {
  const Positions positions = {kp::Position{5, 1}, kp::Position{5, 1}};
  const std::vector<kp::PageKey> pages = {std::nullopt, std::nullopt};
  EXPECT_EQ(kp::y_coordinate_page_frequency(positions, pages).at(0).count, 1);
}

// A row receives the counts of rows whose bottom and top both lie within the tolerance, the limit
// included. With 2, the row at (50, 40) gains from (52, 42) but not from (54, 44), which is 4
// away, although the middle row reaches both. The last row shares a bottom with the second, but
// its top is 8 off, so it stays at 1. Zero and negative tolerances leave these counts as they are.
TEST(FrequencyWithTolerance, AddsNeighboursWithoutChaining) {
  const std::vector<kp::PositionCount> table = {{{50, 40}, 3}, {{52, 42}, 3}, {{54, 44}, 3}, {{52, 50}, 1}};
  EXPECT_EQ(kp::frequency_with_tolerance(table, 2), (std::vector<std::int64_t>{6, 9, 6, 1}));
  EXPECT_EQ(kp::frequency_with_tolerance(table, 0), (std::vector<std::int64_t>{3, 3, 3, 1}));
  EXPECT_EQ(kp::frequency_with_tolerance(table, -1), (std::vector<std::int64_t>{3, 3, 3, 1}));
}

// Sums past either end of the 64-bit range must be refused, not wrapped. The infinite tolerance
// makes all rows of a table neighbours: three times the maximum overflows upwards, and the minimum
// plus -1 overflows downwards.
TEST(FrequencyWithTolerance, RefusesCountsWhoseSumLeavesSixtyFourBits) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kInf = std::numeric_limits<double>::infinity();
  const std::vector<kp::PositionCount> high = {{{1, 1}, kMax}, {{1, 1}, kMax}, {{1, 1}, kMax}};
  const std::vector<kp::PositionCount> low = {{{1, 1}, kMin}, {{1.5, 1}, -1}};
  for (const auto& table : {high, low}) {
    // EXPECT_THROW would compare just the type. The message matters here too, because it has to
    // name the position whose sum failed, which is (1, 1) for both tables.
    try {
      kp::frequency_with_tolerance(table, kInf);
      // ADD_FAILURE does not leave the test, so the second table is still tried when the first one
      // raises nothing.
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("beyond a signed 64-bit integer"), std::string::npos);
      EXPECT_NE(std::string(error.what()).find(" at (1, 1)"), std::string::npos) << error.what();
    }
  }
  // A sum that fits is kept to the last unit, whatever its partial sums do.
  const std::vector<kp::PositionCount> fits = {{{1, 1}, 1}, {{1, 1}, kMax}, {{1, 1}, -kMax}, {{9, 9}, kMax - 1},
                                               {{10, 9}, 1}};
  // The first three rows share a position: 1 plus the maximum already leaves the range, yet the
  // negative row brings the total back to 1. The last two rows lie exactly 1 apart and add up to
  // the maximum itself.
  EXPECT_EQ(kp::frequency_with_tolerance(fits, 1), (std::vector<std::int64_t>{1, 1, 1, kMax, kMax}));
}

TEST(FrequencyWithTolerance, NanCoordinatesLieNearNothing) {
  constexpr auto kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr auto kInf = std::numeric_limits<double>::infinity();
  // A NaN bottom among ordinary ones would break the sort's ordering were it compared plainly.
  std::vector<kp::PositionCount> table;
  // Of the indexes 0 to 39, the 14 divisible by three get a NaN bottom. The other 26 alternate
  // between 50 and 51, so a tolerance of 2 makes them all neighbours.
  for (int i = 0; i < 40; ++i) table.push_back({{i % 3 == 0 ? kNan : 50.0 + i % 2, 40}, 1});
  table.push_back({{50, kNan}, 5});
  const auto widened = kp::frequency_with_tolerance(table, 2);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const bool ordinary = !std::isnan(table[i].position.first) && !std::isnan(table[i].position.second);
    // Each ordinary row collects the 26 ordinary ones, itself included. A row with NaN in either
    // coordinate keeps its own count, which is 5 for the one with the NaN top.
    EXPECT_EQ(widened[i], ordinary ? 26 : table[i].count) << i;
  }
  // Equal infinite bottoms are no distance apart that a tolerance can hold.
  const std::vector<kp::PositionCount> infinite = {{{kInf, 1}, 2}, {{kInf, 1}, 3}, {{0, 1}, 4}};
  // Infinity minus infinity is NaN, which is not within 5, so even two identical infinite bottoms
  // do not add up.
  EXPECT_EQ(kp::frequency_with_tolerance(infinite, 5), (std::vector<std::int64_t>{2, 3, 4}));
}

// The third element has no page height of its own and falls back on 842, the first known one, by
// which a top of 500 is no footer. The first element's position is not in the widened table, yet
// this raises no error, because the element is already categorized or its text does not recur.
TEST(HeadersAndFooters, OwnPageHeightOrFirstKnownOne) {
  // The first element (a table without a page height) must not make the
  // recurring body line at 500 a footer.
  const std::vector<Kind> kinds = {Kind::other, Kind::uncategorized, Kind::uncategorized, Kind::uncategorized};
  const Positions positions = {kp::Position{300, 200}, kp::Position{60, 50}, kp::Position{510, 500},
                               kp::Position{800, 790}};
  const std::vector<std::optional<double>> declared = {1.0, 1.0, 1.0, 1.0};
  const std::vector<std::optional<double>> heights = {std::nullopt, 842.0, std::nullopt, 842.0};
  const std::vector<kp::PositionCount> widened = {{{60, 50}, 2}, {{510, 500}, 2}, {{800, 790}, 2}};
  const std::vector<std::int64_t> texts = {0, 2, 2, 2};
  EXPECT_EQ(kp::mark_headers_and_footers(kinds, positions, declared, heights, widened, texts),
            (std::vector<Kind>{Kind::other, Kind::header, Kind::uncategorized, Kind::footer}));
}

// Position and text both recur five times, but without a height there is nothing to measure the
// foot of the page against, so the kinds come back unchanged.
TEST(HeadersAndFooters, UnknownPageHeightMakesNoFooter) {
  const std::vector<Kind> kinds = {Kind::uncategorized};
  const Positions positions = {kp::Position{800, 790}};
  const std::vector<std::optional<double>> none = {std::nullopt};
  const std::vector<kp::PositionCount> widened = {{{800, 790}, 5}};
  EXPECT_EQ(kp::mark_headers_and_footers(kinds, positions, none, none, widened, {{5}}), kinds);
}

// Both elements of each pair share a position that recurs twice. The text count decides: 1 leaves
// an element as it is, 2 makes it a header near the top or a footer near the bottom.
TEST(HeadersAndFooters, RecurringPositionNeedsARecurringText) {
  const std::vector<Kind> kinds(4, Kind::uncategorized);
  const Positions positions = {kp::Position{98, 86}, kp::Position{98, 86}, kp::Position{800, 790},
                               kp::Position{800, 790}};
  const std::vector<std::optional<double>> declared(4, 2.0);
  const std::vector<std::optional<double>> heights(4, 842.0);
  const std::vector<kp::PositionCount> widened = {{{98, 86}, 2}, {{800, 790}, 2}};
  const std::vector<std::int64_t> texts = {1, 2, 1, 2};
  EXPECT_EQ(kp::mark_headers_and_footers(kinds, positions, declared, heights, widened, texts),
            (std::vector<Kind>{Kind::uncategorized, Kind::header, Kind::uncategorized, Kind::footer}));
}

// The key lets page numbers such as "- 1 -" and "- 2 -" compare as one text. Digits go together
// with the white space beside them, and so does white space at either end. Other inner spaces
// stay, as in "BAB IV", whose Roman number is not made of digits. The last case shows that
// non-ASCII digits and spaces are treated alike.
TEST(RunningText, KeyDropsDigitsAndTheSpaceAroundThem) {
  const std::vector<std::pair<std::u32string, std::u32string>> cases = {
      {U"- 12 -", U"--"},          {U"-3-", U"--"},
      {U"7", U""},                 {U"2019, No.75\n-3-\n", U", No.--"},
      {U"  Pasal 5\n", U"Pasal"},  {U"BAB IV", U"BAB IV"},
      {U"a 1 2 b", U"ab"},         {U"\u0663\u00a0of\u2003\u0665", U"of"},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(kp::running_text_key(text), key);
}

// The three page numbers share the key "--". With tolerance 0, the two at (50, 40) count pages 1
// and 3, and the one at (52, 42) counts alone; with 2, all three see three runs. The two words at
// (98, 86) share a place but not a text, so each stays at 1, and an element without a position
// gets 0.
TEST(RunningText, CountsPageRunsOfOneTextAndWidensOverItsPositions) {
  const Positions positions = {kp::Position{50, 40}, kp::Position{98, 86}, kp::Position{52, 42},
                               kp::Position{98, 86}, std::nullopt,         kp::Position{50, 40}};
  const std::vector<kp::PageKey> pages = {1.0, 1.0, 2.0, 2.0, 2.0, 3.0};
  const std::vector<std::u32string> texts = {U"- 1 -", U"Menimbang", U"- 2 -", U"Mengingat", U"x", U"- 3 -"};
  EXPECT_EQ(kp::running_text_frequency(positions, pages, texts, 0), (std::vector<std::int64_t>{2, 1, 1, 1, 0, 2}));
  EXPECT_EQ(kp::running_text_frequency(positions, pages, texts, 2), (std::vector<std::int64_t>{3, 1, 3, 1, 0, 3}));
}

// The widened table must hold the position of an uncategorized element with a recurring text. A
// miss means that the table was built from other input, so it throws instead of counting as zero.
TEST(HeadersAndFooters, MissingPositionIsAnError) {
  const std::vector<Kind> kinds = {Kind::uncategorized};
  const Positions positions = {kp::Position{1, 0}};
  const std::vector<std::optional<double>> none = {std::nullopt};
  EXPECT_THROW(kp::mark_headers_and_footers(kinds, positions, none, none, {}, {{2}}), kp::UnknownPositionError);
}

// The small line at the foot is a footnote on both pages at first. In the second call a body
// element on page 1 reaches down to 750, below the candidate's bottom of 700, and that cancels the
// footnote there. Page 2 is judged by its own elements and keeps its footnote.
TEST(Footnotes, ConfirmedOnlyWhenNothingOfThePageReachesLower) {
  const std::vector<Kind> kinds = {Kind::uncategorized, Kind::uncategorized, Kind::uncategorized, Kind::uncategorized};
  const Positions positions = {kp::Position{500, 100}, kp::Position{700, 690}, kp::Position{500, 100},
                               kp::Position{700, 690}};
  const std::vector<kp::PageKey> pages = {1.0, 1.0, 2.0, 2.0};
  const std::vector<std::optional<double>> heights(4, 800.0);
  const std::vector<kp::FontStyle> styles = {{U"Arial", 10}, {U"Arial", 8}, {U"Arial", 10}, {U"Arial", 8}};
  auto marked = kp::mark_footnotes(kinds, positions, pages, heights, styles, 10.0);
  EXPECT_EQ(marked, (std::vector<Kind>{Kind::uncategorized, Kind::footnote, Kind::uncategorized, Kind::footnote}));

  const Positions blocked = {kp::Position{750, 100}, kp::Position{700, 690}, kp::Position{500, 100},
                             kp::Position{700, 690}};
  marked = kp::mark_footnotes(kinds, blocked, pages, heights, styles, 10.0);
  EXPECT_EQ(marked[1], Kind::uncategorized);
  EXPECT_EQ(marked[3], Kind::footnote);
}

// The checks run in a fixed order: position, font name, font size, page height. A check that fails
// returns false before later values are read, so their nulls do no harm; a null that is reached
// throws. Font names match without regard to case, but "Arial-BoldMT" is not accepted. The size
// must be below the paragraph size, and on a page of 800 a top of 601 passes while 600 does not.
TEST(Footnotes, CandidateTestFailsOnNullOnlyWhenReached) {
  const kp::Position foot{700, 690};
  EXPECT_FALSE(kp::is_footnote_candidate(std::nullopt, std::nullopt, {std::nullopt, std::nullopt}, 10.0));
  EXPECT_FALSE(kp::is_footnote_candidate(foot, std::nullopt, {U"Arial-BoldMT", std::nullopt}, 10.0));
  EXPECT_FALSE(kp::is_footnote_candidate(foot, std::nullopt, {U"Arial", 10}, 10.0));
  EXPECT_THROW(kp::is_footnote_candidate(foot, 800.0, {std::nullopt, 8}, 10.0), kp::NullValueError);
  EXPECT_THROW(kp::is_footnote_candidate(foot, std::nullopt, {U"Arial", 8}, 10.0), kp::NullValueError);
  EXPECT_TRUE(kp::is_footnote_candidate(kp::Position{700, 601}, 800.0, {U"arial-bold", 9}, 10.0));
  EXPECT_FALSE(kp::is_footnote_candidate(kp::Position{700, 600}, 800.0, {U"arial-bold", 9}, 10.0));
}

// Style A at 12 adds up the characters of its uncategorized elements, 5 + 7 = 12; the 100
// characters of the categorized element are left out. Style B keeps its row although its only
// element has no characters.
TEST(FontStyles, FrequencyWeighsCharactersAndMergesEqualSizes) {
  const std::vector<Kind> kinds = {Kind::uncategorized, Kind::other, Kind::uncategorized, Kind::uncategorized};
  const std::vector<kp::FontStyle> styles = {{U"A", 12}, {U"A", 12}, {U"B", 10}, {U"A", 12.0}};
  const std::vector<std::size_t> lengths = {5, 100, 0, 7};
  const auto table = kp::font_style_frequency(kinds, styles, lengths);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].count, 12);
  EXPECT_EQ(table[1].first_index, 2u);
  EXPECT_EQ(table[1].count, 0);
}

// Ranks are handed out in reading order, not by size: 14 points comes first and gets 0, 20 points
// gets 1. A style can earn a rank by being larger than the paragraph style or by being bold, while
// plain 8 points earns none.
TEST(FontStyles, RanksFollowFirstOccurrenceAndSkipTheParagraphStyle) {
  const std::vector<Kind> kinds(5, Kind::uncategorized);
  const std::vector<kp::FontStyle> styles = {
      {U"Times-Bold", 11}, {U"Times", 14}, {U"Times", 20}, {U"Times-Bold", 9}, {U"Times", 8}};
  const auto ranks = kp::font_style_ranks(kinds, styles, {U"Times-Bold", 11}, 6);
  ASSERT_EQ(ranks.size(), 5u);
  EXPECT_EQ(ranks[0].rank, std::nullopt);  // body text, although bold
  EXPECT_EQ(ranks[1].rank, 0);
  EXPECT_EQ(ranks[2].rank, 1);
  EXPECT_EQ(ranks[3].rank, 2);  // bold, two points smaller
  EXPECT_EQ(ranks[4].rank, std::nullopt);
}

// The last argument is the deepest rank that may be given, not a number of ranks: with 1, ranks 0
// and 1 are handed out and the third style goes without.
TEST(FontStyles, RanksStopAfterTheDeepestLevel) {
  const std::vector<Kind> kinds(3, Kind::uncategorized);
  const std::vector<kp::FontStyle> styles = {{U"A", 20}, {U"A", 21}, {U"A", 22}};
  const auto ranks = kp::font_style_ranks(kinds, styles, {U"A", 10}, 1);
  EXPECT_EQ(ranks[0].rank, 0);
  EXPECT_EQ(ranks[1].rank, 1);
  EXPECT_EQ(ranks[2].rank, std::nullopt);
}
