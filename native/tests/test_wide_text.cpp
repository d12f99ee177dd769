#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/text/wide_text.hpp"

namespace {

using kavo::text::PieceReading;
using kavo::text::wide_piece_readings;
using kavo::text::reads_as_wide_text;
using kavo::text::wide_encoding_named;
using kavo::text::WideEncoding;
using namespace std::literals;

bool little_endian(WideEncoding encoding) {
  return encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf32_le;
}

void append_unit(std::string& out, char32_t unit, int width, bool little) {
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (little ? i : width - 1 - i);
    out.push_back(static_cast<char>((unit >> shift) & 0xFF));
  }
}

// The code points as the encoding writes them; in UTF-16 a surrogate given alone is written alone.
std::string encode(std::u32string_view text, WideEncoding encoding) {
  const bool little = little_endian(encoding);
  std::string out;
  for (const char32_t c : text) {
    if (encoding == WideEncoding::utf32_le || encoding == WideEncoding::utf32_be) {
      append_unit(out, c, 4, little);
    } else if (c > 0xFFFF) {
      append_unit(out, 0xD800 + ((c - 0x10000) >> 10), 2, little);
      append_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, little);
    } else {
      append_unit(out, c, 2, little);
    }
  }
  return out;
}

std::u32string repeat(std::u32string_view piece, int times) {
  std::u32string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct ReadingCase {
  std::string name;
  std::u32string text;
  bool utf16_text;  // how it reads in UTF-16
  bool utf32_text;  // how it reads in UTF-32
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }

std::string encoding_id(WideEncoding encoding) {
  switch (encoding) {
    case WideEncoding::utf16_le:
      return "utf16_le";
    case WideEncoding::utf16_be:
      return "utf16_be";
    case WideEncoding::utf32_le:
      return "utf32_le";
    case WideEncoding::utf32_be:
      return "utf32_be";
  }
  return "";
}

class WideReading : public ::testing::TestWithParam<std::tuple<ReadingCase, WideEncoding>> {};

TEST_P(WideReading, DecidesAsTheCaseSays) {
  const auto& [c, encoding] = GetParam();
  const bool utf16 = encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf16_be;
  EXPECT_EQ(reads_as_wide_text(encode(c.text, encoding), encoding), utf16 ? c.utf16_text : c.utf32_text);
}

INSTANTIATE_TEST_SUITE_P(
    WideText, WideReading,
    ::testing::Combine(
        ::testing::Values(
            ReadingCase{"latin", repeat(U"Pasal 1 ayat (2) huruf a.\n", 20), true, true},
            ReadingCase{"cyrillic", repeat(U"Съешь же ещё этих мягких булок.\n", 20), true, true},
            ReadingCase{"chinese_rows", repeat(U"名称,城市\n北京大学,北京\n", 20), true, true},
            ReadingCase{"kana_and_kanji_are_one_script", repeat(U"ひらがなとカタカナ、漢字。\n", 20), true, true},
            ReadingCase{"beyond_the_basic_plane", repeat(U"Pasal \U00020000\U00020001 ayat\n", 20), true, true},
            ReadingCase{"empty", U"", true, true},
            // 8-bit text whose NUL bytes end records reads as CJK made of ASCII byte pairs in UTF-16.
            ReadingCase{"ascii_byte_pairs", repeat(U"\u2F2E\u6261\u0030", 60), false, true},
            // Every letter in another script than the one before it, as misread 8-bit text gives.
            ReadingCase{"script_changes_letter_by_letter", repeat(U"\u0430\u03B1\u0431\u03B2 ", 30), false, true},
            // Python's database names no Tangut ideograph, so they are told apart from Tangut components.
            ReadingCase{"tangut_ideographs_and_components", repeat(U"\U00017000\U00018800", 30), false, true},
            ReadingCase{"two_strays_are_allowed", U"ab\x01" U"cd\uE000", true, true},
            ReadingCase{"three_strays_in_short_text", U"ab\x01" U"cd\uE000\x02", false, false},
            ReadingCase{"blanks_and_line_ends_are_no_strays", repeat(U"a\tb\r\n\f", 20), true, true},
            ReadingCase{"strays_above_a_twentieth", repeat(U"Pasal 1 ayat (2)\u0007", 20), false, false},
            ReadingCase{"nul_characters", repeat(U"ab\0"sv, 20), false, false},
            ReadingCase{"unassigned_code_points", repeat(U"abcd\u0378", 20), false, false},
            // Unicode 15 added CJK Ext H; such characters count as unassigned.
            ReadingCase{"characters_newer_than_unicode_14", repeat(U"\U00031350\U00031351 ", 20), false, false},
            // A lone surrogate reads as U+FFFD in UTF-16; in UTF-32 any surrogate does.
            ReadingCase{"lone_surrogates", repeat(U"Pasal \xDC00\xD800", 20), false, false}),
        ::testing::Values(WideEncoding::utf16_le, WideEncoding::utf16_be, WideEncoding::utf32_le,
                          WideEncoding::utf32_be)),
    [](const auto& info) { return std::get<0>(info.param).name + "_" + encoding_id(std::get<1>(info.param)); });

TEST(WideText, ACharacterCutAtTheEndIsHeldBackAsAnIncrementalDecoderDoes) {
  // Two strays are allowed: a third would refuse the piece.
  const std::string text = encode(U"abc\uE000\uE001", WideEncoding::utf16_le);
  EXPECT_TRUE(reads_as_wide_text(text + encode(U"\xD83D", WideEncoding::utf16_le), WideEncoding::utf16_le));
  EXPECT_TRUE(reads_as_wide_text(text + "x", WideEncoding::utf16_le));
  EXPECT_TRUE(reads_as_wide_text(encode(U"abcd\uE000\uE001", WideEncoding::utf32_be) + "\0\0\0",
                                 WideEncoding::utf32_be));
  // Followed by anything but its second half, the first half of a pair is a stray.
  EXPECT_FALSE(reads_as_wide_text(text + encode(U"\xD83D!", WideEncoding::utf16_le), WideEncoding::utf16_le));
}

TEST(WideText, UnitsAboveTheLastCodePointAreStraysInUtf32) {
  std::string data = encode(U"Pasal 1 ayat 2\n", WideEncoding::utf32_le);
  const std::string above = std::string("\x00\x00\x11\x00", 4);
  EXPECT_TRUE(reads_as_wide_text(data + above + above, WideEncoding::utf32_le));
  EXPECT_FALSE(reads_as_wide_text(data + above + above + above, WideEncoding::utf32_le));
}

TEST(WideText, PiecesThatDoNotReadAsTextAreCounted) {
  const std::string text = encode(repeat(U"Pasal 1 ayat (2) huruf a.\n", 400), WideEncoding::utf16_be);
  ASSERT_GT(text.size(), 3 * 4096u);
  EXPECT_EQ(wide_piece_readings(text.substr(0, 8192), WideEncoding::utf16_be, 4096),
            std::vector(2, PieceReading::text));

  std::string spoiled = text;
  const std::string records = "./ab001\0./ab002\0./ab003\0"s;
  for (std::size_t at = 5000; at < 5000 + 2048; at += records.size()) spoiled.replace(at, records.size(), records);
  // The spoiled piece is counted whole, and the pieces around it read as text.
  const std::vector<PieceReading> readings = wide_piece_readings(spoiled, WideEncoding::utf16_be, 4096);
  EXPECT_EQ(std::count(readings.begin(), readings.end(), PieceReading::damaged), 1);
  EXPECT_EQ(readings[1], PieceReading::damaged);
  EXPECT_FALSE(reads_as_wide_text(std::string_view(spoiled).substr(4096, 4096), WideEncoding::utf16_be));
  // A short last piece is checked too.
  const std::string tail = spoiled.substr(0, 4096 + 3000);
  EXPECT_EQ(wide_piece_readings(tail, WideEncoding::utf16_be, 4096),
            (std::vector{PieceReading::text, PieceReading::damaged}));
  // Text one byte off, as after 8-bit text of odd length, is told from damage.
  EXPECT_EQ(wide_piece_readings("x" + text.substr(0, 4095), WideEncoding::utf16_be, 4096),
            std::vector{PieceReading::one_byte_off});
}

// Latin UTF-16 with 8-bit text written into it, in both byte orders.
class EightBitInside : public ::testing::TestWithParam<WideEncoding> {};

TEST_P(EightBitInside, IsNoWideText) {
  const WideEncoding encoding = GetParam();
  const std::string latin = encode(repeat(U"Pasal 1 ayat (2) huruf a, caf\u00e9.\n", 12), encoding);
  // A short UTF-8 line inside: a run of ASCII pairs; a few CJK characters in Latin text are no such run.
  EXPECT_FALSE(reads_as_wide_text(latin + "Lampiran nomor 12 halaman 3\n" + latin, encoding));
  EXPECT_TRUE(reads_as_wide_text(latin + encode(U"\u662F\u4E0D\u662F", encoding) + latin, encoding));
  // After 8-bit text of odd length the rest reads one byte off; the piece that holds the text is damaged.
  const std::string shifted = "x" + latin + latin;
  EXPECT_FALSE(reads_as_wide_text(shifted, encoding));
  EXPECT_EQ(wide_piece_readings(shifted, encoding, shifted.size()), std::vector{PieceReading::one_byte_off});
  // Japanese aligned with ideographic spaces has many units with a zero low byte, and is text.
  EXPECT_TRUE(reads_as_wide_text(
      encode(repeat(U"\u3000\u7B2C\u4E00\u6761\u3000\u3000\u672C\u6CD5\u3000\u3000\u65BD\u884C\u3002\n", 40), encoding),
      encoding));
}

INSTANTIATE_TEST_SUITE_P(Utf16, EightBitInside, ::testing::Values(WideEncoding::utf16_le, WideEncoding::utf16_be),
                         [](const auto& info) { return encoding_id(info.param); });

TEST(WideText, OnlyTheFourWideEncodingsAreNamed) {
  EXPECT_EQ(wide_encoding_named("utf-16-le"), WideEncoding::utf16_le);
  EXPECT_EQ(wide_encoding_named("utf-32-be"), WideEncoding::utf32_be);
  EXPECT_THROW(wide_encoding_named("utf-16"), std::invalid_argument);
  EXPECT_THROW(wide_piece_readings("ab", WideEncoding::utf16_le, 0), std::invalid_argument);
}

// Text breaks less in its own byte order, whatever its scripts; Latin text breaks alike in both, each piece read in
// its better alignment.
TEST(ReadingBreaks, TextBreaksLessInItsOwnOrder) {
  using kavo::text::utf16_order_breaks;
  const std::u16string scripts =
      u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u0420\u0443\u0441\u0441\u043A\u0438\u0439 "
      u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u05E2\u05D1\u05E8\u05D9\u05EA \u0939\u093F\u0928\u094D\u0926\u0940 "
      u"\u0E20\u0E32\u0E29\u0E32 \u4E2D\u534E\u4EBA\u6C11 \uD55C\uAD6D\uC5B4\n";
  std::string little;
  std::string big;
  for (int i = 0; i < 20; ++i) {
    for (const char16_t unit : scripts) {
      little += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
      big += std::string{static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
    }
  }
  const auto read_little = utf16_order_breaks(little, {});
  EXPECT_LT(read_little.little_endian + 20, read_little.big_endian);
  const auto read_big = utf16_order_breaks(big, {});
  EXPECT_LT(read_big.big_endian + 20, read_big.little_endian);
  std::string latin;
  for (int i = 0; i < 100; ++i) latin += std::string("P\0a\0s\0a\0l\0 \0""1\0.\0\n\0", 18);
  const auto read_latin = utf16_order_breaks(latin, {});
  EXPECT_EQ(read_latin.little_endian, 0u);
  EXPECT_EQ(read_latin.big_endian, 0u);
}

TEST(ReadingBreaks, ZeroBytesBreakAn8BitReading) {
  EXPECT_EQ(kavo::text::utf8_reading_breaks(std::string("a\0b\0c", 5)), 2u);
  EXPECT_EQ(kavo::text::utf8_reading_breaks("caf\xc3\xa9 \xff"), 1u);
}

}  // namespace
