/*
 * Pins the text helpers to Python's string behaviour, with inputs where a plain ASCII version
 * would give another answer.
 */
#include <gtest/gtest.h>

#include "kavo/regulation/text_ops.hpp"

using namespace kavo::regulation;

TEST(RegulationTextOps, SplitLinesKnowsEveryPythonLineBoundary) {
  // The second literal is separate because "\x1cf" would be read as one longer hex escape. CR LF
  // counts as one boundary, and the final line feed opens no tenth line.
  const auto lines = split_lines(U"a\r\nb\rc\vd\fe\x1c" U"f\x85g\u2028h\u2029i\n");
  const std::vector<std::u32string_view> expected{U"a", U"b", U"c", U"d", U"e", U"f", U"g", U"h", U"i"};
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(split_lines(U"").empty());
  EXPECT_EQ(split_lines(U"\n\nx").size(), 3u);
}

TEST(RegulationTextOps, LinesJoinedKeepsOneLineTextsAndJoinsTheRest) {
  std::u32string buffer;
  const std::u32string_view one_line = U"Bagian  Kedua\n";
  // Comparing the data pointers shows that a single line comes back as a view of the input, not as
  // a copy in the buffer.
  EXPECT_EQ(lines_joined(one_line, buffer).data(), one_line.data());
  EXPECT_EQ(lines_joined(U"Bagian Kedua\r\n Judul  Satu \n\nDua\n", buffer), U"Bagian Kedua Judul  Satu Dua");
}

TEST(RegulationTextOps, WhiteSpaceIsPythons) {
  EXPECT_EQ(strip(U"\u00a0\u3000 Pasal 1\u2029\t"), U"Pasal 1");
  EXPECT_EQ(rstrip(U"  a  "), U"  a");
  EXPECT_EQ(normalise_whitespace(U"\n PRESIDEN\u2003REPUBLIK \n\nINDONESIA "), U"PRESIDEN REPUBLIK INDONESIA");
  EXPECT_EQ(normalise_whitespace(U" \n "), U"");
}

TEST(RegulationTextOps, DecimalsReadEveryScriptAndSaturate) {
  EXPECT_EQ(decimal_value(U"12"), 12);
  EXPECT_EQ(decimal_value(U"\u0661\u0662"), 12);           // Arabic-Indic
  // Double-struck zero is U+1D7D8, so these two are 1 and 8.
  EXPECT_EQ(decimal_value(U"\U0001D7D9\U0001D7E0"), 18);  // mathematical double-struck, second run of ten
  EXPECT_EQ(decimal_value(U"99999999999999999999999"), kDecimalCeiling);
}

TEST(RegulationTextOps, CaseTestsFollowPython) {
  EXPECT_TRUE(is_upper_text(U"KEDUA PULUH"));
  EXPECT_FALSE(is_upper_text(U"Kedua"));
  // Without a cased letter the answer is false, as with Python's isupper.
  EXPECT_FALSE(is_upper_text(U"123"));
  EXPECT_TRUE(is_alnum(U'\u00b2'));
  EXPECT_FALSE(is_alnum(U'-'));
  EXPECT_EQ(to_lower(U"HALAMAN \u00c9"), U"halaman \u00e9");
}
