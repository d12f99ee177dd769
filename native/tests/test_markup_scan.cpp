#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kavo/tables/markup_scan.hpp"

namespace {

using kavo::tables::find_markup_excess;
using kavo::tables::MarkupExcess;
using kavo::tables::MarkupLimits;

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

TEST_P(AttributeCounts, CountsAttributesAsTheTokenizerSplitsThem) {
  const AttributeCase& c = GetParam();
  const auto found = find_markup_excess(c.html, limits(3, 1'000'000));
  ASSERT_EQ(found.has_value(), c.excess.has_value());
  if (found) {
    EXPECT_EQ(found->kind, MarkupExcess::attributes);
    EXPECT_EQ(found->count, *c.excess);
  }
}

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
  EXPECT_EQ(found->offset, 8u);
  EXPECT_EQ(found->count, 11u);
  EXPECT_EQ(found->width, 10);
  EXPECT_FALSE(find_markup_excess(html, limits(100, 110)));
}

TEST(MarkupScan, SpansWidenTheTableAsTheGridDoes) {
  const std::string colspans = "<table><tr><td colspan=' 6 '>a<td>b</tr><tr><td></table>";
  EXPECT_FALSE(find_markup_excess(colspans, limits(100, 14)));
  EXPECT_TRUE(find_markup_excess(colspans, limits(100, 13)));
  const std::string rowspans = "<table>" + repeat("<tr><td rowspan=0>", 20) + "</table>";
  const auto found = find_markup_excess(rowspans, limits(100, 100));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->count, 11u);
  EXPECT_EQ(found->width, 11);
}

TEST(MarkupScan, RowsCountForTheInnermostTableAndRowsWithoutCellsNotAtAll) {
  const std::string nested =
      "<table><tr><td>a<td><table>" + repeat("<tr><td>n</tr>", 50) + "</table></td></tr>" + repeat("<tr></tr>", 99) +
      "</table>";
  EXPECT_FALSE(find_markup_excess(nested, limits(100, 50)));
  const std::string cells_outside_rows = "<table>" + repeat("<td>", 500) + "</table>";
  EXPECT_FALSE(find_markup_excess(cells_outside_rows, limits(100, 10)));
}

TEST(MarkupScan, ATableLeftOpenIsCountedAtTheEnd) {
  EXPECT_TRUE(find_markup_excess("<table>" + repeat("<tr><td><td>", 6), limits(100, 10)));
}

TEST(MarkupScan, SpanValuesThatAreNoIntegersCountOne) {
  const std::string html = "<table><tr><td colspan=2px>a<td colspan=x>b<td>c</table>";
  EXPECT_FALSE(find_markup_excess(html, limits(100, 3)));
}

TEST(MarkupScan, LimitsOutOfRangeAreRefused) {
  EXPECT_THROW(find_markup_excess("<p>", {10, {-1, 10}}), std::invalid_argument);
}

}  // namespace
