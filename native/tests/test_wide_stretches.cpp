/*
 * Tests how bytes are divided into stretches of UTF-16 or UTF-32 text, 8-bit text and damage, and
 * how the cheapest encoding is chosen among several candidates. The helpers build encoded text,
 * and the tests then insert stray bytes, 8-bit lines or noise and check where the stretches begin
 * and end. A last group generates mixed files from a fixed seed and requires two implementations,
 * one of which works through every state, to agree on stretches, cost and undecoded bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <utility>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/text/wide_stretches.hpp"
#include "kavo/text/wide_text.hpp"

namespace {

using kavo::text::cheapest_wide_reading;
using kavo::text::cheapest_wide_reading_in_every_state;
using kavo::text::Stretch;
using kavo::text::StretchKind;
using kavo::text::wide_encoding_named;
using kavo::text::wide_reading;
using kavo::text::wide_reading_in_every_state;
using kavo::text::WideEncoding;

constexpr std::array kUtf16{WideEncoding::utf16_le, WideEncoding::utf16_be};
// The order matters to the mixture generator, which takes the first two entries as UTF-16 and the
// last two as UTF-32.
constexpr std::array kAll{WideEncoding::utf16_le, WideEncoding::utf16_be, WideEncoding::utf32_le,
                          WideEncoding::utf32_be};

void append_unit(std::string& out, char32_t unit, int width, bool little) {
  for (int i = 0; i < width; ++i) {
    // For U+2D30 in two bytes, little-endian order shifts by 0 and then 8 and writes 30 2D;
    // big-endian order shifts by 8 and then 0 and writes 2D 30.
    const int shift = 8 * (little ? i : width - 1 - i);
    out.push_back(static_cast<char>((unit >> shift) & 0xFF));
  }
}

// The code points as the encoding writes them; in UTF-16 a surrogate given alone is written alone.
std::string encode(std::u32string_view text, WideEncoding encoding) {
  const bool little = encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf32_le;
  std::string out;
  for (const char32_t c : text) {
    // UTF-32 is handled first, so a code point above U+FFFF is split into surrogates just for
    // UTF-16.
    if (encoding == WideEncoding::utf32_le || encoding == WideEncoding::utf32_be) {
      append_unit(out, c, 4, little);
    } else if (c > 0xFFFF) {
      // U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its lower ten bits DE00.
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

// 48 characters repeated 40 times make 3840 bytes in UTF-16, enough text on both sides of an
// insertion for its cost to stand out.
const std::u32string kLatin = repeat(U"Pasal 1 ayat (2) huruf a, kantor caf\u00e9 nomor 12.\n", 40);

// The parameter is the byte order the text is written in. The reader is offered both orders as
// candidates and has to find the right one from the bytes.
class EachOrder : public ::testing::TestWithParam<WideEncoding> {};

TEST_P(EachOrder, ValidTextOfAnyScriptIsOneWideStretch) {
  const WideEncoding encoding = GetParam();
  // Tifinagh, whose units are two printable ASCII bytes in either order, inside a sentence and alone.
  for (const std::u32string& text : {kLatin + U"\u2D30\u2D31\u2D33\u2D37\u2D3B\u2D3C\u2D3D\u2D40\u2D43\u2D44" + kLatin,
                                     std::u32string(U"\u2D30\u2D31\u2D33\u2D37\u2D3B\u2D3C\u2D3D\u2D40\u2D43\u2D44"
                                                    U"\u2D45\u2D47\u2D49\u2D4A\u2D4D\u2D4E"),
                                     std::u32string(U"\u308F\u305F\u3057\u306F\u304D\u306E\u3046\u3068\u3082")}) {
    const std::string bytes = encode(text, encoding);
    const std::optional reading = cheapest_wide_reading(bytes, kUtf16, false);
    // An assertion that ends the test is needed here, because the lines below dereference the
    // optional.
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->encoding, encoding);
    EXPECT_EQ(reading->stretches, (std::vector{Stretch{0, bytes.size(), StretchKind::wide}}));
    EXPECT_EQ(reading->undecoded_bytes, 0u);
  }
}

TEST_P(EachOrder, AStrayByteIsOneStretchAndTheTextReadsOnInStep) {
  const WideEncoding encoding = GetParam();
  const std::string text = encode(kLatin, encoding);
  // Offset 1001 is odd, so the stray byte splits the unit at 1000 and 1001. The next whole unit
  // then starts at 1003, and the reader has to go on at odd offsets.
  const std::string bytes = text.substr(0, 1001) + "\xff" + text.substr(1001);
  const std::optional reading = cheapest_wide_reading(bytes, kUtf16, false);
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->encoding, encoding);
  // The byte alone, or with the zero byte beside it, which 8-bit text reads as nothing.
  ASSERT_EQ(reading->stretches.size(), 3u);
  EXPECT_LE(reading->stretches[1].end - reading->stretches[1].begin, 3u);
  EXPECT_NE(reading->stretches[1].kind, StretchKind::wide);
}

TEST_P(EachOrder, AnEightBitLineWhoseLineEndDoesNotDecodeIsReadWhole) {
  const WideEncoding encoding = WideEncoding::utf16_le;
  if (GetParam() != encoding) GTEST_SKIP() << "CR LF reads as U+0D0A, a letter, in big-endian order";
  const std::string text = encode(kLatin, encoding);
  // Twelve characters come before CR LF, so the two bytes form one unit, U+0A0D in little-endian
  // order, which is unassigned. At 14 bytes the line is of even length and leaves the text after
  // it in step.
  const std::string line = "Lampiran 123\r\n";
  const std::string bytes = text + line + text;
  const std::optional reading = cheapest_wide_reading(bytes, kUtf16, false);
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->stretches, (std::vector{Stretch{0, text.size(), StretchKind::wide},
                                             Stretch{text.size(), text.size() + line.size(), StretchKind::eight_bit},
                                             Stretch{text.size() + line.size(), bytes.size(), StretchKind::wide}}));
}

TEST_P(EachOrder, RandomBytesLeaveTheTextAroundThemWide) {
  const WideEncoding encoding = GetParam();
  const std::string text = encode(kLatin, encoding);
  std::string noise;
  for (unsigned i = 0, x = 12345; i < 600; ++i) {
    // Unsigned arithmetic wraps, which makes this a repeatable generator. The byte is taken from
    // bit 16 upwards because the lowest bits of such a generator repeat after short periods.
    x = x * 1103515245 + 12345;
    noise.push_back(static_cast<char>(x >> 16));
  }
  const std::string bytes = text + noise + text;
  const std::optional reading = cheapest_wide_reading(bytes, kUtf16, false);
  ASSERT_TRUE(reading.has_value());
  ASSERT_EQ(reading->stretches.front().kind, StretchKind::wide);
  // Noise next to the text can happen to decode, so the wide stretch may run on into it without
  // limit. What is bounded is the loss: at most 8 bytes of real text on either side.
  EXPECT_GE(reading->stretches.front().end + 8, text.size());
  ASSERT_EQ(reading->stretches.back().kind, StretchKind::wide);
  EXPECT_LE(reading->stretches.back().begin, text.size() + noise.size() + 8);
}

INSTANTIATE_TEST_SUITE_P(Utf16, EachOrder, ::testing::ValuesIn(kUtf16),
                         [](const auto& info) { return info.param == WideEncoding::utf16_le ? "le" : "be"; });

TEST(WideReading, EightBitTextIsNoWideReading) {
  // Accented letters in UTF-8 and in a single-byte encoding, a control character and empty input
  // must each yield no reading, even with all four encodings on offer.
  for (const std::string_view text : {"Pasal 1 ayat (2) huruf a, kantor caf\xc3\xa9.\n", "caf\xe9 na\xefve\n",
                                      "ESC alone: \x1b here\n", ""}) {
    EXPECT_FALSE(cheapest_wide_reading(text, kAll, false).has_value()) << text;
  }
}

TEST(WideReading, Utf32IsToldFromUtf16ByItsUnits) {
  // The four bytes are 0x00110000 in little-endian order, one past the last code point. The
  // explicit length is required, since the literal begins with a zero byte.
  const std::string bytes = encode(U"Pasal 1 ayat 2\n", WideEncoding::utf32_le) + std::string("\0\0\x11\0", 4) +
                            encode(U"Pasal 2\n", WideEncoding::utf32_le);
  const std::optional reading = cheapest_wide_reading(bytes, kAll, false);
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->encoding, WideEncoding::utf32_le);
  std::size_t other = reading->undecoded_bytes;
  // The bad unit may be reported as undecoded inside a wide stretch or as a stretch of its own.
  // Adding both kinds accepts either, as long as exactly four bytes are affected.
  for (const Stretch& s : reading->stretches) other += s.kind == StretchKind::wide ? 0 : s.end - s.begin;
  EXPECT_EQ(other, 4u);
}

TEST(WideReading, AMarkedReadingStartsWide) {
  // These 16 bytes are plain 8-bit text, so the wide start comes from the mark and not from the
  // content.
  const std::string bytes = std::string("Pasal 1 ayat 2\n") + "\xff";
  const auto reading = wide_reading(bytes, WideEncoding::utf16_le, true);
  EXPECT_EQ(reading.stretches.front().kind, StretchKind::wide);
  EXPECT_EQ(reading.stretches.front().begin, 0u);
}

TEST(WideReading, AMarkedTextShorterThanOneUnitIsOneDamagedStretch) {
  for (const auto& [bytes, encoding] : {std::pair<std::string, WideEncoding>{"a", WideEncoding::utf16_le},
                                        {"a", WideEncoding::utf16_be},
                                        {"abc", WideEncoding::utf32_le},
                                        {"ab", WideEncoding::utf32_be}}) {
    const auto reading = wide_reading(bytes, encoding, true);
    EXPECT_EQ(reading.stretches, (std::vector{Stretch{0, bytes.size(), StretchKind::damaged}})) << bytes;
    const std::array one{encoding};
    // With the mark set, a reading is returned even though not one unit decodes.
    EXPECT_TRUE(cheapest_wide_reading(bytes, one, true).has_value());
  }
  EXPECT_TRUE(wide_reading("", WideEncoding::utf16_le, true).stretches.empty());
}

// Texts as files hold them: long runs of text in one encoding, mostly `main`, with 8-bit lines, stray and random
// bytes, runs of another encoding and of the other byte order between them; the run at the end often cut.
std::string mixture(std::mt19937& random, std::size_t size, WideEncoding main) {
  static const std::array<std::u32string, 9> kTexts{
      U"Pasal 1 ayat (2) huruf a, kantor caf\u00e9 \u201cnomor\u201d \u2014 12.\n",
      U"\u2D30\u2D4E\u2D30\u2D63\u2D49\u2D56 \u2D49\u2D5C\u2D5C\u2D53\u2D59\u2D4F",
      U"\u543E\u8F29\u306F\u732B\u3067\u3042\u308B\u3002\u540D\u524D\u306F\u307E\u3060\u7121\u3044\u3002",
      U"\u308F\u305F\u3057\u306F\u304D\u306E\u3046\u3068\u3082\u3060\u3061",
      U"\u0421\u0442\u0430\u0442\u044C\u044F 1, \u043F\u0443\u043D\u043A\u0442 2.\n",
      U"\u2220\u2227\u2228\u2229 \u2500\u2502\u250C\u2510",
      U"\U00020000\U0001F600 emoji\n",
      U"\"A\",\"B\"\n\"1\",\"2\"\n",
      U"==========\r\n",
  };
  std::string out;
  while (out.size() < size) {
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // Three runs in four use the main encoding. Of the others, eight in ten draw from the UTF-16
    // pair and the rest from the UTF-32 pair, and either draw may land on the main encoding again.
    const WideEncoding encoding = pick(4) != 0 ? main : kAll[pick(10) < 8 ? pick(2) : 2 + pick(2)];
    // Four values in sixteen insert 8-bit text or random bytes, and the other twelve write encoded
    // text. Insertions of odd length put the following text out of step.
    switch (pick(16)) {
      case 0:
        out += "Lampiran " + std::to_string(pick(1000)) + "\r\n";
        break;
      case 1:
        out.push_back(static_cast<char>(random()));
        break;
      case 2:
        for (std::size_t i = pick(64) + 1; i > 0; --i) out.push_back(static_cast<char>(random()));
        break;
      case 3:
        out += "caf\xc3\xa9 \xe4ndern \xe2\x80\x9cx\xe2\x80\x9d\n";
        break;
      default:
        out += encode(repeat(kTexts[pick(kTexts.size())], static_cast<int>(pick(300) + 1)), encoding);
    }
  }
  // The loop ends once the size is reached, so this can cut the last run, even inside a unit, but
  // does not pad.
  out.resize(size);
  return out;
}

TEST(WideReading, ReadingStretchesAloneGivesTheReadingOfEveryState) {
  // The fixed seed repeats the same sequence on each run, so a failing round can be found again by
  // the number in its message.
  std::mt19937 random(92);
  const std::array<std::size_t, 12> sizes{1, 2, 3, 5, 17, 64, 100, 1000, 4099, 20000, 100001, 1000000};
  for (std::size_t round = 0; round < 60; ++round) {
    // The first twelve rounds take each size once, from one byte to a million. Later rounds draw
    // from all but the last, which keeps the slowest size to a single round.
    const std::size_t size = round < sizes.size() ? sizes[round] : sizes[random() % (sizes.size() - 1)];
    const std::string bytes = mixture(random, size, kAll[round % kAll.size()]);
    for (const WideEncoding encoding : kAll) {
      for (const bool marked : {false, true}) {
        // Both calls get the same bytes, encoding and mark, so any difference lies between the two
        // implementations.
        const auto alone = wide_reading(bytes, encoding, marked);
        const auto every = wide_reading_in_every_state(bytes, encoding, marked);
        ASSERT_EQ(alone.stretches, every.stretches) << "round " << round << " size " << size;
        ASSERT_EQ(alone.cost, every.cost) << "round " << round;
        ASSERT_EQ(alone.undecoded_bytes, every.undecoded_bytes) << "round " << round;
      }
    }
    for (const std::span<const WideEncoding> encodings :
         {std::span<const WideEncoding>(kUtf16), std::span<const WideEncoding>(kAll)}) {
      const auto alone = cheapest_wide_reading(bytes, encodings, false);
      const auto every = cheapest_wide_reading_in_every_state(bytes, encodings, false);
      ASSERT_EQ(alone.has_value(), every.has_value()) << "round " << round;
      // Both results are known to agree on having a value, so an empty one leaves nothing to
      // compare.
      if (!alone) continue;
      EXPECT_EQ(alone->encoding, every->encoding) << "round " << round;
      EXPECT_EQ(alone->stretches, every->stretches) << "round " << round;
      EXPECT_EQ(alone->cost, every->cost) << "round " << round;
    }
  }
}

TEST(WideReading, OnlyTheFourWideEncodingsAreNamed) {
  EXPECT_EQ(wide_encoding_named("utf-16-le"), WideEncoding::utf16_le);
  EXPECT_EQ(wide_encoding_named("utf-32-be"), WideEncoding::utf32_be);
  // A name without a byte order is refused, because it does not say which of the two is meant.
  EXPECT_THROW(wide_encoding_named("utf-16"), std::invalid_argument);
}

}  // namespace
