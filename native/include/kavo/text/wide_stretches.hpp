#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kavo/text/wide_text.hpp"

namespace kavo::text {

// How a stretch of a wide text's bytes is read.
enum class StretchKind : std::uint8_t {
  wide,       // in the wide encoding, from the stretch's first byte
  eight_bit,  // as 8-bit text written into the file
  damaged,    // in no way: replaced
};

struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  StretchKind kind = StretchKind::wide;

  bool operator==(const Stretch&) const = default;
};

// The cheapest way to read the bytes in one wide encoding: stretches in file order covering every byte, what the
// reading costs, and the bytes of its wide stretches' units that decode to no character.
struct WideReading {
  WideEncoding encoding = WideEncoding::utf16_le;
  std::vector<Stretch> stretches;
  std::uint64_t cost = 0;
  std::size_t undecoded_bytes = 0;
};

// What a reading pays, in one pass over the bytes that keeps, for each place, the cheapest way to have read the
// bytes before it ending in each way: in the wide encoding, as 8-bit text, as damage. A unit or 8-bit character that decodes to a
// character text holds costs nothing, one that does not costs `undecoded`, and a change between the two costs
// `change`: more than any run of valid characters pays in the small costs below, which only order readings that
// decode alike (8-bit text read as units, text read one byte off, records cut by zero bytes).
struct ReadingCosts {
  std::uint64_t undecoded = 1000;
  std::uint64_t change = 400;
  // A unit made of two ASCII text bytes, as 8-bit text read as units gives, unless its high byte is the previous
  // unit's (text of one block) or the previous unit is a character beyond Latin-1 of no such bytes; a unit beyond
  // U+00FF whose low byte alone is zero, as ASCII read one byte off gives; a letter of another script than the
  // letter before it.
  std::uint64_t ascii_pair = 2;
  std::uint64_t zero_low_byte = 40;
  std::uint64_t script_change = 35;
  // A UTF-16 unit whose high byte is not the previous unit's: text keeps to a few blocks, and read in the other
  // order its high bytes are its low ones.
  std::uint64_t block_change = 1;
  // An 8-bit byte that repeats the byte two before it but not the one before, as text of one block read byte by
  // byte gives; a zero byte, which separates 8-bit records (beside a line end it is UTF-16's line end and costs
  // `undecoded`), and the escape and the shifts, which ISO-2022 and terminals write; any other control but blanks
  // and line ends, which 8-bit text seldom holds and UTF-16's high bytes often are. A byte beyond ASCII that is no
  // UTF-8 costs nothing in a file of 8-bit text, which a code page wrote, and `undecoded` inside a wide file, where
  // 8-bit text is read as UTF-8.
  std::uint64_t alternating_byte = 2;
  std::uint64_t zero_byte = 5;
  std::uint64_t control_byte = 200;
  // A byte of a stretch read in no way, less than random bytes cost as 8-bit text.
  std::uint64_t damaged_byte = 12;
};

// The cheapest reading among the encodings, the first on a tie; none when it reads every byte as 8-bit text. A
// marked reading starts in the wide encoding.
std::optional<WideReading> cheapest_wide_reading(std::string_view bytes, std::span<const WideEncoding> encodings,
                                                 bool marked, const ReadingCosts& costs = {});

// The reading in one encoding, 8-bit text throughout included.
WideReading wide_reading(std::string_view bytes, WideEncoding encoding, bool marked, const ReadingCosts& costs = {});

}  // namespace kavo::text
