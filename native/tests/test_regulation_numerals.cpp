#include <gtest/gtest.h>

#include "kavo/regulation/numerals.hpp"
#include "test_regulation_fixture.hpp"

using namespace kavo::regulation;

TEST(RegulationNumerals, PartNumbersReadOrdinalPhrases) {
  const NumberWords words = fixture::number_words();
  EXPECT_EQ(parse_indonesian_part_number(words, U"Kesatu"), 1);
  EXPECT_EQ(parse_indonesian_part_number(words, U"PERTAMA"), 1);
  EXPECT_EQ(parse_indonesian_part_number(words, U"Kedua puluh satu"), 21);
  EXPECT_EQ(parse_indonesian_part_number(words, U"Keduabelas"), 12);
  EXPECT_EQ(parse_indonesian_part_number(words, U"kedua belas"), 12);
  EXPECT_EQ(parse_indonesian_part_number(words, U"Ketiga puluh dua"), 32);
  EXPECT_EQ(parse_indonesian_part_number(words, U"kesepuluh"), 10);
  EXPECT_EQ(parse_indonesian_part_number(words, U"  "), std::nullopt);
  EXPECT_EQ(parse_indonesian_part_number(words, U"lain"), std::nullopt);
}

TEST(RegulationNumerals, RomanNumeralsAreStrict) {
  EXPECT_EQ(parse_roman_numeral(U" iv "), 4);
  EXPECT_EQ(parse_roman_numeral(U"MCMXCIX"), 1999);
  EXPECT_EQ(parse_roman_numeral(U"MMMMCMXCIX"), 4999);
  EXPECT_EQ(parse_roman_numeral(U"N"), 0);
  for (const std::u32string_view bad : {U"", U"IIII", U"IC", U"ABC", U"MMMMM", U"Ill"}) {
    EXPECT_EQ(parse_roman_numeral(bad), std::nullopt) << std::string(bad.begin(), bad.end());
  }
}

TEST(RegulationNumerals, InlineTitlesNeedALetterOrDigit) {
  EXPECT_EQ(resolve_inline_title(std::nullopt), std::nullopt);
  EXPECT_EQ(resolve_inline_title(U""), std::nullopt);
  EXPECT_EQ(resolve_inline_title(U" - . - "), std::nullopt);
  EXPECT_EQ(resolve_inline_title(U"  Pengawasan "), U"Pengawasan");
  EXPECT_EQ(resolve_inline_title(U"\u0416"), U"\u0416");
}
