#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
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
            InsertCase{"control_bytes", std::string(40, '\x01'), 5000, StretchKind::damaged}),
        ::testing::Values(WideEncoding::utf16_le, WideEncoding::utf16_be)),
    [](const auto& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) == WideEncoding::utf16_le ? "_le" : "_be");
    });

TEST(WideStretches, RandomBytesAreOneDamagedStretchAndTheTextAroundThemStaysWide) {
  for (const WideEncoding encoding : {WideEncoding::utf16_le, WideEncoding::utf16_be}) {
    std::string bytes = latin_utf16(300'000, encoding);
    const std::size_t place = 93'000;
    bytes.replace(place, 512, random_bytes(512));
    const std::vector<Stretch> stretches = stretches_of(bytes, encoding);
    ASSERT_EQ(stretches.size(), 3u) << ::testing::PrintToString(stretches);
    EXPECT_EQ(stretches[1].kind, StretchKind::damaged);
    // A random unit at either edge may happen to read as a Latin character.
    EXPECT_LE(stretches[1].begin, place + 4);
    EXPECT_GE(stretches[1].begin + 4, place);
    EXPECT_LE(stretches[1].end, place + 512 + 4);
    EXPECT_GE(stretches[1].end + 4, place + 512);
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

}  // namespace
