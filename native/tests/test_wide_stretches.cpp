#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kavo/text/wide_stretches.hpp"
#include "kavo/text/wide_text.hpp"

namespace kavo::text {

void PrintTo(const Stretch& s, std::ostream* out) {
  *out << "[" << s.begin << ", " << s.end << ") " << static_cast<int>(s.kind);
}

}  // namespace kavo::text

namespace {

using kavo::text::PieceReading;
using kavo::text::Stretch;
using kavo::text::StretchKind;
using kavo::text::wide_piece_readings;
using kavo::text::wide_stretches;
using kavo::text::WideEncoding;

constexpr std::size_t kPiece = 1024;

std::string latin_utf16(std::size_t bytes, WideEncoding encoding) {
  const std::string line = "Pasal 1 ayat (2) huruf a, kantor caf\xe9.\n";
  std::string out;
  while (out.size() < bytes) {
    for (const char c : line) {
      const char units[2] = {encoding == WideEncoding::utf16_le ? c : '\0', encoding == WideEncoding::utf16_le ? '\0' : c};
      out.append(units, 2);
    }
  }
  out.resize(bytes);
  return out;
}

std::vector<Stretch> stretches_of(const std::string& bytes, WideEncoding encoding) {
  const std::vector<PieceReading> readings = wide_piece_readings(bytes, encoding, kPiece);
  return wide_stretches(bytes, encoding, readings, kPiece);
}

std::string random_bytes(std::size_t count) {
  std::mt19937 generator(7);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(generator() & 0xFF));
  return out;
}

struct InsertCase {
  std::string name;
  std::string inserted;
  std::size_t place;  // where in 8 KiB of Latin UTF-16 the bytes go
  StretchKind kind;
};

void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.name; }

class InsertedIntoLatin : public ::testing::TestWithParam<std::tuple<InsertCase, WideEncoding>> {};

// The inserted bytes are a stretch of their own, to the byte, and the text on both sides reads as wide text in its
// own alignment (one byte off after an odd number of bytes).
TEST_P(InsertedIntoLatin, IsAStretchOfItsOwn) {
  const auto& [c, encoding] = GetParam();
  const std::string latin = latin_utf16(8192, encoding);
  const std::string bytes = latin.substr(0, c.place) + c.inserted + latin.substr(c.place);
  const std::size_t end = c.place + c.inserted.size();
  std::vector<Stretch> expected;
  if (c.place > 0) expected.push_back({0, c.place, StretchKind::wide});
  expected.push_back({c.place, end, c.kind});
  if (end < bytes.size()) expected.push_back({end, bytes.size(), StretchKind::wide});
  EXPECT_EQ(stretches_of(bytes, encoding), expected);
}

INSTANTIATE_TEST_SUITE_P(
    WideStretches, InsertedIntoLatin,
    ::testing::Combine(
        ::testing::Values(
            InsertCase{"utf8_word_of_eight_bytes", "kaf\xc3\xa9\r\n ", 3000, StretchKind::eight_bit},
            InsertCase{"ascii_across_a_piece_boundary", "0123456789", 1018, StretchKind::eight_bit},
            InsertCase{"odd_ascii_run", "Lampiran 3\n", 2500, StretchKind::eight_bit},
            InsertCase{"ascii_at_the_first_byte", "ASCII header line\n", 0, StretchKind::eight_bit},
            InsertCase{"ascii_at_the_last_byte", "ASCII footer line\n", 8192, StretchKind::eight_bit},
            // A unit alone on the far side of a piece boundary is read with the run through the margin.
            InsertCase{"ascii_first_unit_before_a_piece_boundary", "0123456789", 1022, StretchKind::eight_bit},
            InsertCase{"ascii_last_unit_after_a_piece_boundary", "0123456789", 1016, StretchKind::eight_bit},
            // High surrogates without their low halves: units that decode to no character.
            InsertCase{"lone_surrogates", std::string(40, '\xd8'), 5000, StretchKind::damaged}),
        ::testing::Values(WideEncoding::utf16_le, WideEncoding::utf16_be)),
    [](const auto& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) == WideEncoding::utf16_le ? "_le" : "_be");
    });

std::string utf16(std::u32string_view text, WideEncoding encoding) {
  std::string out;
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += encoding == WideEncoding::utf16_le ? std::string{low, high} : std::string{high, low};
  };
  for (const char32_t c : text) {
    if (c > 0xFFFF) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// A run of characters of a script, or of symbols, that the text hardly holds reads as text, however long; so do
// units that read as letters of another block (U+0101 from two bytes 0x01) in the alignment of their neighbours.
TEST(WideStretches, CharactersThatTheTextHardlyHoldsAreText) {
  const std::vector<std::u32string> quotations = {
      U"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03b3\u03c1\u03ac\u03bc\u03bc\u03b1\u03c4\u03b1",
      U"\u4e2d\u534e\u4eba\u6c11\u5171\u548c\u56fd\u5baa\u6cd5\u89c4\u5b9a\u516c\u6c11\u4eab\u6709\u6743\u5229",
      U"\U0001F1EE\U0001F1E9\U0001F44D\U0001F3FD\U0001F600\U0001F389\U0001F680\U0001F525",
      std::u32string(200, U'\u0101'),
  };
  for (const WideEncoding encoding : {WideEncoding::utf16_le, WideEncoding::utf16_be}) {
    for (const std::u32string& quotation : quotations) {
      const std::string latin = latin_utf16(6000, encoding);
      const std::string bytes = latin.substr(0, 3000) + utf16(quotation, encoding) + latin.substr(3000);
      EXPECT_EQ(stretches_of(bytes, encoding), (std::vector<Stretch>{{0, bytes.size(), StretchKind::wide}}));
    }
  }
}

// Read one byte off, words and blanks give ideographs, which a text that holds Japanese owns: the piece where a
// stray byte changes the alignment holds no foreign characters, and is read finely for the change alone.
TEST(WideStretches, ThePieceWhereTheAlignmentChangesIsReadFinely) {
  for (const WideEncoding encoding : {WideEncoding::utf16_be, WideEncoding::utf16_le}) {
    std::u32string text;
    for (int line = 0; line < 40; ++line) text += U"\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\n";
    for (int line = 0; line < 60; ++line) text += U"peraturan daerah mulai berlaku pada tanggal diundangkan\n";
    const std::string wide = utf16(text, encoding);
    const std::size_t place = 3 * kPiece + 400;
    const std::string bytes = wide.substr(0, place) + "x" + wide.substr(place);
    const std::vector<Stretch> stretches = stretches_of(bytes, encoding);
    ASSERT_FALSE(stretches.empty());
    // The text after the byte is one wide stretch in its own alignment, from within a word of the byte on.
    EXPECT_EQ(stretches.back().kind, StretchKind::wide);
    EXPECT_EQ(stretches.back().begin % 2, 1u);
    EXPECT_LE(stretches.back().begin, place + 1 + 2);
    EXPECT_GE(stretches.back().begin + 32, place);
  }
}

TEST(WideStretches, RandomBytesAreOneDamagedStretchAndTheTextAroundThemStaysWide) {
  for (const WideEncoding encoding : {WideEncoding::utf16_le, WideEncoding::utf16_be}) {
    std::string bytes = latin_utf16(300'000, encoding);
    const std::size_t place = 93'000;
    bytes.replace(place, 512, random_bytes(512));
    const std::vector<Stretch> stretches = stretches_of(bytes, encoding);
    ASSERT_EQ(stretches.size(), 3u) << ::testing::PrintToString(stretches);
    EXPECT_EQ(stretches[1].kind, StretchKind::damaged);
    // A few random units at either edge may decode to characters that go on the text's reading.
    EXPECT_LE(stretches[1].begin, place + 32);
    EXPECT_GE(stretches[1].begin + 32, place);
    EXPECT_LE(stretches[1].end, place + 512 + 32);
    EXPECT_GE(stretches[1].end + 32, place + 512);
    EXPECT_EQ(stretches[1].begin % 2, 0u);
    EXPECT_EQ(stretches[2].begin % 2, 0u);
  }
}

TEST(WideStretches, Utf32TextHoldsItsStretchesToo) {
  std::string latin;
  for (const char c : latin_utf16(8000, WideEncoding::utf16_le)) latin += c == '\0' ? std::string(3, '\0') : std::string(1, c);
  const std::string run = "Lampiran";
  const std::string bytes = latin.substr(0, 6000) + run + latin.substr(6000);
  const std::vector<PieceReading> readings = wide_piece_readings(bytes, WideEncoding::utf32_le, kPiece);
  EXPECT_EQ(wide_stretches(bytes, WideEncoding::utf32_le, readings, kPiece),
            (std::vector<Stretch>{{0, 6000, StretchKind::wide},
                                  {6000, 6008, StretchKind::eight_bit},
                                  {6008, bytes.size(), StretchKind::wide}}));
}

TEST(WideStretches, TextWithoutForeignUnitsIsOneStretch) {
  const std::string bytes = latin_utf16(5000, WideEncoding::utf16_le);
  EXPECT_EQ(stretches_of(bytes, WideEncoding::utf16_le), (std::vector<Stretch>{{0, 5000, StretchKind::wide}}));
  EXPECT_TRUE(wide_stretches("", WideEncoding::utf16_le, {}, kPiece).empty());
}

TEST(WideStretches, ReadingsMustMatchThePieces) {
  const std::string bytes = latin_utf16(3000, WideEncoding::utf16_le);
  const std::vector<PieceReading> two(2, PieceReading::text);
  EXPECT_THROW(wide_stretches(bytes, WideEncoding::utf16_le, two, kPiece), std::invalid_argument);
  EXPECT_THROW(wide_stretches(bytes, WideEncoding::utf16_le, two, 1022), std::invalid_argument);
}

std::string utf16_of(const std::u16string& text, WideEncoding encoding) {
  std::string out;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += encoding == WideEncoding::utf16_le ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

// Latin text with a run in another script or of symbols: the run is wide text, though each of its units is two
// ASCII bytes that 8-bit text would give too; a run of 8-bit text whose units break the reading is 8-bit text.
TEST(WideStretches, ARunIsReadByItsBreaksNotByItsScript) {
  struct Case {
    std::string name;
    std::u16string run;
    bool wide;
  };
  const std::vector<Case> cases{
      {"tifinagh", u"\u2D30\u2D4E\u2D30\u2D63\u2D49\u2D56 \u2D49\u2D5C\u2D5C\u2D53\u2D59\u2D4F\u2D30\u2D4E", true},
      {"math symbols", u"\u2220\u2227\u2228\u2229", true},
      {"box drawing", u"\u2500\u2502\u250C\u2510\u2514\u2518", true},
  };
  for (const WideEncoding encoding : {WideEncoding::utf16_le, WideEncoding::utf16_be}) {
    for (const Case& c : cases) {
      const std::string latin = latin_utf16(8192, encoding);
      const std::string bytes = latin.substr(0, 4000) + utf16_of(c.run, encoding) + latin.substr(4000);
      for (const Stretch& s : stretches_of(bytes, encoding)) EXPECT_EQ(s.kind, StretchKind::wide) << c.name;
    }
    const std::string latin = latin_utf16(8192, encoding);
    const std::string run = "kaf\xc3\xa9\r\n ";
    const std::vector<Stretch> stretches = stretches_of(latin.substr(0, 4000) + run + latin.substr(4000), encoding);
    ASSERT_EQ(stretches.size(), 3u) << ::testing::PrintToString(stretches);
    EXPECT_EQ(stretches[1], (Stretch{4000, 4000 + run.size(), StretchKind::eight_bit}));
  }
}

// One stray byte: the text after it reads in its new alignment from the next unit on.
TEST(WideStretches, AStrayByteCostsItsOwnByteOnly) {
  for (const WideEncoding encoding : {WideEncoding::utf16_le, WideEncoding::utf16_be}) {
    for (const std::size_t place : {std::size_t{3000}, std::size_t{3001}, std::size_t{4096}}) {
      const std::string latin = latin_utf16(16384, encoding);
      const std::string bytes = latin.substr(0, place) + "\xff" + latin.substr(place);
      const std::vector<Stretch> stretches = stretches_of(bytes, encoding);
      ASSERT_EQ(stretches.size(), 3u) << place << " " << ::testing::PrintToString(stretches);
      EXPECT_LE(stretches[1].end - stretches[1].begin, 3u);
      EXPECT_LE(stretches[1].begin, place + 1);
      EXPECT_GE(stretches[1].end, place);
    }
  }
}

}  // namespace
