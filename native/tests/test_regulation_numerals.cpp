/*
 * Pins how numbers and headings of Indonesian regulations are read from UTF-32 text: ordinal
 * words, strict Roman numerals, Roman numerals blurred by scanning, single-article headings and
 * inline titles. The tests call free functions and share only the word table of the fixture, which
 * the ordinal reader takes. A reader that finds no number gives nullopt, which keeps that case
 * apart from the numeral N, read as 0.
 */
#include <gtest/gtest.h>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/numerals.hpp"
#include "test_regulation_fixture.hpp"

using namespace kavo::regulation;

TEST(RegulationNumerals, PartNumbersReadOrdinalPhrases) {
  const NumberWords words = fixture::number_words();
  EXPECT_EQ(parse_indonesian_part_number(words, U"Kesatu"), 1);
  EXPECT_EQ(parse_indonesian_part_number(words, U"PERTAMA"), 1);
  // The first word counts the tens: 2 * 10 + 1 = 21, and "Ketiga puluh dua" below gives 3 * 10 + 2
  // = 32.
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
  // The largest value accepted: MMMM, CM, XC and IX add up to 4000 + 900 + 90 + 9, while a fifth M
  // is refused below.
  EXPECT_EQ(parse_roman_numeral(U"MMMMCMXCIX"), 4999);
  EXPECT_EQ(parse_roman_numeral(U"N"), 0);
  for (const std::u32string_view bad : {U"", U"IIII", U"IC", U"ABC", U"MMMMM", U"Ill"}) {
    EXPECT_EQ(parse_roman_numeral(bad), std::nullopt) << std::string(bad.begin(), bad.end());
  }
}

TEST(RegulationNumerals, AScannedNumeralReadsItsLowerCaseLAsAnI) {
  EXPECT_EQ(parse_scanned_roman_numeral(U"Il"), 2);
  EXPECT_EQ(parse_scanned_roman_numeral(U"lI"), 2);  // not fifty-one, as the any-case reading gives
  EXPECT_EQ(parse_scanned_roman_numeral(U"IIl"), 3);
  EXPECT_EQ(parse_scanned_roman_numeral(U"lV"), 4);
  EXPECT_EQ(parse_scanned_roman_numeral(U"LI"), 51);
  // A text made of l alone is refused, as no capital shows it to be a numeral. Other lower-case
  // letters are not repaired.
  for (const std::u32string_view bad : {U"", U"l", U"ll", U"ii", U"Ilm", U"IIII", U"I1"}) {
    EXPECT_EQ(parse_scanned_roman_numeral(bad), std::nullopt) << std::string(bad.begin(), bad.end());
  }
}

TEST(RegulationNumerals, AScannedHeadingReadsAsTheArticleChainTakesIt) {
  // "LV" after II: fifty-five; after II printed twice (the repeat stood for III), IV goes on.
  EXPECT_EQ(scanned_roman_heading(U"Pasal LV", 2), U"IV");
  EXPECT_EQ(scanned_roman_heading(U"Pasal LII", 2), U"III");
  EXPECT_EQ(scanned_roman_heading(U"Pasal LI", 1), U"II");
  // After 0 the reading IV would skip three articles, so the L stays. After 50, LI is already the
  // next number.
  EXPECT_EQ(scanned_roman_heading(U"Pasal LV", 0), U"LV");
  EXPECT_EQ(scanned_roman_heading(U"Pasal LI", 50), U"LI");
  EXPECT_EQ(scanned_roman_heading(U"Pasal Ii."), U"II");
  EXPECT_EQ(scanned_roman_heading(U"Pasal i"), std::nullopt);
  EXPECT_EQ(scanned_roman_heading(U"Pasal v."), std::nullopt);
}

TEST(RegulationNumerals, ASingleArticleHeadingOpensItsText) {
  for (const std::u32string_view text : {U"Pasal tunggal.", U"Pasal Tunggal", U"PASAL TUNGGAL", U"Pasal tunggal. Para penjabat"}) {
    EXPECT_TRUE(opens_with_single_article_heading(text)) << std::string(text.begin(), text.end());
  }
  // Case matters for the keyword, and "tunggal" must end as a word, so a suffix such as -nya rules
  // the heading out.
  for (const std::u32string_view text : {U"Pasal I", U"pasal tunggal", U"Pasal tunggalnya", U"Pasal 1."}) {
    EXPECT_FALSE(opens_with_single_article_heading(text)) << std::string(text.begin(), text.end());
  }
}

TEST(RegulationNumerals, RomanNumeralTextsAreStandard) {
  // The round trip covers the whole range of standard numerals, 1 to 4999. The last two values
  // tested lie just outside it.
  for (std::int64_t value = 1; value < 5000; ++value) {
    EXPECT_EQ(parse_roman_numeral(roman_numeral_text(value)), value);
  }
  EXPECT_EQ(roman_numeral_text(2), U"II");
  EXPECT_EQ(roman_numeral_text(1994), U"MCMXCIV");
  EXPECT_EQ(roman_numeral_text(0), U"");
  EXPECT_EQ(roman_numeral_text(5000), U"");
}

TEST(RegulationNumerals, InlineTitlesNeedALetterOrDigit) {
  EXPECT_EQ(resolve_inline_title(std::nullopt), std::nullopt);
  EXPECT_EQ(resolve_inline_title(U""), std::nullopt);
  EXPECT_EQ(resolve_inline_title(U" - . - "), std::nullopt);
  EXPECT_EQ(resolve_inline_title(U"  Pengawasan "), U"Pengawasan");
  // A Cyrillic letter is enough, so the test for letters is not limited to ASCII.
  EXPECT_EQ(resolve_inline_title(U"\u0416"), U"\u0416");
}
