/*
 * Checks a scan of HTML text that reports a tag with too many attributes or a table with too many
 * slots, and nothing when both limits hold. The slots of a table are its rows with cells times its
 * width, spans included, and a count equal to the limit still passes. Two parameterized tests
 * carry the case lists, one for attribute counts and one for table widths. The plain tests cover
 * offsets, spans, nesting and tables left open.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "kavo/tables/markup_scan.hpp"

namespace {

using kavo::tables::find_markup_excess;
using kavo::tables::MarkupExcess;
using kavo::tables::MarkupLimits;

// The first number of the inner pair stays at 1000, so callers vary just the attribute and slot
// limits.
MarkupLimits limits(std::size_t attributes, std::int64_t slots) { return {attributes, {1000, slots}}; }

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct AttributeCase {
  std::string name;
  std::string html;
  std::optional<std::size_t> excess;  // the attribute count reported, when over the limit of 3
};

class AttributeCounts : public ::testing::TestWithParam<AttributeCase> {};

// The slot limit of a million is far out of reach here, so a finding can come from attributes
// alone.
TEST_P(AttributeCounts, CountsAttributesAsTheTokenizerSplitsThem) {
  const AttributeCase& c = GetParam();
  const auto found = find_markup_excess(c.html, limits(3, 1'000'000));
  // Must be an ASSERT: it stops the test before an empty excess could be dereferenced below.
  ASSERT_EQ(found.has_value(), c.excess.has_value());
  if (found) {
    EXPECT_EQ(found->kind, MarkupExcess::attributes);
    EXPECT_EQ(found->count, *c.excess);
  }
}

// Quoted text counts as part of one value, even with a > in it, so quoted_markup_is_one_value has
// two attributes, a and f. A repeated name counts each time. A quote that is not closed swallows
// the rest, so that tag is not counted at all.
INSTANTIATE_TEST_SUITE_P(
    Markup, AttributeCounts,
    ::testing::Values(
        AttributeCase{"three_pass", "<p a=1 b='2' c=\"3\">x</p>", std::nullopt},
        AttributeCase{"four_fail", "<p a b c d>", 4},
        AttributeCase{"quoted_markup_is_one_value", "<p a='> b c d e' f>", std::nullopt},
        AttributeCase{"self_closing_slashes_are_no_attributes", "<br / / / / />", std::nullopt},
        AttributeCase{"duplicates_count", "<P A A A A>", 4},
        AttributeCase{"comment_skipped", "<!-- <p a b c d> --><p>", std::nullopt},
        AttributeCase{"script_text_skipped", "<script>if (a<b c d e f) {}</script><p>", std::nullopt},
        AttributeCase{"style_end_in_any_case", "<style>x</STYLE><p a b c d>", 4},
        AttributeCase{"end_tags_ignored", "</p a b c d>", std::nullopt},
        AttributeCase{"declarations_skipped", "<!doctype html a b c d><?xml a b c d?>", std::nullopt},
        AttributeCase{"unclosed_quote_ends_the_markup", "<p a='b c d e f", std::nullopt},
        AttributeCase{"a_lone_less_than_is_text", "1 < 2 a b c d", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(MarkupScan, ATableOverTheBudgetIsReportedWithItsOffsetRowsAndWidth) {
  const std::string html = "<p>x</p><table>" + repeat("<tr>" + repeat("<td>", 10), 11) + "</table>";
  const auto found = find_markup_excess(html, limits(100, 100));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, MarkupExcess::table_slots);
  // The paragraph in front takes 8 bytes. The count is the number of rows, 11, and with a width of
  // 10 the table has 110 slots: over a limit of 100, but within 110.
  EXPECT_EQ(found->offset, 8u);
  EXPECT_EQ(found->count, 11u);
  EXPECT_EQ(found->width, 10);
  EXPECT_FALSE(find_markup_excess(html, limits(100, 110)));
}

TEST(MarkupScan, SpansWidenTheTableAsTheGridDoes) {
  // The blanks around the 6 are ignored. The first row is 6 + 1 = 7 wide and there are two rows,
  // so the table has 14 slots.
  const std::string colspans = "<table><tr><td colspan=' 6 '>a<td>b</tr><tr><td></table>";
  EXPECT_FALSE(find_markup_excess(colspans, limits(100, 14)));
  EXPECT_TRUE(find_markup_excess(colspans, limits(100, 13)));
  // A rowspan of 0 reaches down through all later rows, so each new row is one column wider than
  // the last. Ten rows give 10 x 10 = 100 slots, still within the limit; the eleventh gives 121,
  // and the report carries the size at that row, not the full 20.
  const std::string rowspans = "<table>" + repeat("<tr><td rowspan=0>", 20) + "</table>";
  const auto found = find_markup_excess(rowspans, limits(100, 100));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->count, 11u);
  EXPECT_EQ(found->width, 11);
}

TEST(MarkupScan, RowsCountForTheInnermostTableAndRowsWithoutCellsNotAtAll) {
  // The outer table has one row with cells, two wide, and the inner one 50 rows of one cell, so
  // neither passes 50. Counting the 99 empty rows would give the outer table 200 slots, and adding
  // the inner rows to it would give 102.
  const std::string nested =
      "<table><tr><td>a<td><table>" + repeat("<tr><td>n</tr>", 50) + "</table></td></tr>" + repeat("<tr></tr>", 99) +
      "</table>";
  EXPECT_FALSE(find_markup_excess(nested, limits(100, 50)));
  const std::string cells_outside_rows = "<table>" + repeat("<td>", 500) + "</table>";
  EXPECT_FALSE(find_markup_excess(cells_outside_rows, limits(100, 10)));
}

TEST(MarkupScan, ATableLeftOpenIsCountedAtTheEnd) {
  // Six rows of two cells make 12 slots, and no closing tag ever comes to trigger the count.
  EXPECT_TRUE(find_markup_excess("<table>" + repeat("<tr><td><td>", 6), limits(100, 10)));
}

struct TableCase {
  std::string name;
  std::string html;
  std::int64_t width;  // of the one table of one row, 0 when none is counted
};

class TableWidths : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableWidths, SizesSpansAsTheGridReadsThem) {
  const TableCase& c = GetParam();
  // With a slot limit of 0 a single counted cell is already too much, so each counted table is
  // reported and its width can be read.
  const auto found = find_markup_excess(c.html, limits(100, 0));
  if (c.width == 0) {
    EXPECT_FALSE(found);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->width, c.width);
}

// Each width is the span plus 1 for each other cell. References are decoded before the number is
// read: &#49;000 becomes 1000, which gives 1001, and the named ones become tab, line break and
// plus, which gives 5 + 1. A value that yields no usable number counts as 1, and digits outside
// ASCII are not read as digits.
INSTANTIATE_TEST_SUITE_P(
    Spans, TableWidths,
    ::testing::Values(
        TableCase{"leading_digits", "<table><tr><td colspan=2px>a<td colspan=x>b<td>c</table>", 4},
        TableCase{"decimal_reference", "<table><tr><td colspan='&#49;000'>a<td>b</table>", 1001},
        TableCase{"hex_reference_without_semicolon", "<table><tr><td colspan='&#x33'>a<td>b</table>", 4},
        TableCase{"named_blank_and_plus", "<table><tr><td colspan='&Tab;&NewLine;&plus;5'>a<td>b</table>", 6},
        TableCase{"reference_to_no_digit", "<table><tr><td colspan='&#x661;'>a<td>b</table>", 2},
        TableCase{"unknown_reference", "<table><tr><td colspan='&amp;5'>a<td>b</table>", 2},
        TableCase{"underscore", "<table><tr><td colspan='1_000'>a<td>b</table>", 2},
        TableCase{"full_width_digits", "<table><tr><td colspan='\xef\xbc\x91\xef\xbc\x90'>a<td>b</table>", 2},
        TableCase{"negative", "<table><tr><td colspan=-1>a<td>b</table>", 2}),
    [](const auto& info) { return info.param.name; });

// Inside these elements tags are plain text, so a table there is not counted. A plaintext element
// has no end, and even its closing tag is text. The contents of noscript are scanned as markup.
INSTANTIATE_TEST_SUITE_P(
    TextElements, TableWidths,
    ::testing::Values(
        TableCase{"textarea", "<textarea><table><tr><td>a</table></textarea>", 0},
        TableCase{"title_in_capitals", "<TITLE><table><tr><td>a</table></Title >", 0},
        TableCase{"xmp", "<xmp><table><tr><td>a</table></xmp>", 0},
        TableCase{"iframe", "<iframe><table><tr><td>a</table></iframe>", 0},
        TableCase{"noembed", "<noembed><table><tr><td>a</table></noembed>", 0},
        TableCase{"noframes", "<noframes><table><tr><td>a</table></noframes>", 0},
        TableCase{"plaintext_to_the_end", "<plaintext></plaintext><table><tr><td>a</table>", 0},
        TableCase{"table_after_the_text", "<textarea><table></textarea><table><tr><td>a<td>b</table>", 2},
        TableCase{"noscript_is_markup", "<noscript><table><tr><td>a<td>b</table></noscript>", 2}),
    [](const auto& info) { return info.param.name; });

// A width of 1 means that the comment ended before the table. The short forms <!--> and <!---> end
// at once, and --!> closes a comment as --> does; one that is never closed hides everything after
// it.
INSTANTIATE_TEST_SUITE_P(
    Comments, TableWidths,
    ::testing::Values(TableCase{"abrupt", "<!--><table><tr><td>a</table>", 1},
                      TableCase{"abrupt_dash", "<!---><table><tr><td>a</table>", 1},
                      TableCase{"bang_end", "<!-- x --!><table><tr><td>a</table>", 1},
                      TableCase{"empty", "<!----><table><tr><td>a</table>", 1},
                      TableCase{"dashes_inside", "<!-- a -- b --- c ---><table><tr><td>a</table>", 1},
                      TableCase{"table_inside", "<!-- <table><tr><td>a</table> --><p>", 0},
                      TableCase{"unclosed", "<!-- <table><tr><td>a</table>", 0}),
    [](const auto& info) { return info.param.name; });

TEST(MarkupScan, AttributesAfterAnAbruptCommentAreCounted) {
  for (const std::string opening : {"<!-->", "<!--->", "<!-- x --!>"}) {
    // Reading on to the final --> would hide the paragraph and its five attributes, and nothing
    // would be found.
    const auto found = find_markup_excess(opening + "<p a b c d e>x</p> -->", limits(3, 100));
    ASSERT_TRUE(found) << opening;
    EXPECT_EQ(found->count, 5u);
  }
}

TEST(MarkupScan, LimitsOutOfRangeAreRefused) {
  // The limits are checked even though this markup has no table to measure.
  EXPECT_THROW(find_markup_excess("<p>", {10, {-1, 10}}), std::invalid_argument);
}

}  // namespace
