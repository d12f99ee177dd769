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
  damaged,    // in neither way: replaced
};

struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  StretchKind kind = StretchKind::wide;

  bool operator==(const Stretch&) const = default;
};

// The likeliest reading of the bytes in one wide encoding: stretches in file order covering every byte, its cost
// in quarters of a bit (about -4 log2 of its likelihood), and the bytes of the wide stretches' units that decode
// to no character that text holds.
struct WideReading {
  WideEncoding encoding = WideEncoding::utf16_le;
  std::vector<Stretch> stretches;
  std::uint64_t cost = 0;
  std::size_t undecoded_bytes = 0;
};

// The likeliest reading of the bytes in the encoding: one pass over the bytes that keeps, for each place, the
// cheapest way to have read them so far ending in a unit of the encoding (in either alignment: a unit may start at
// any byte) or in a byte of 8-bit text. A unit costs what its character costs among its block's (unassigned ones,
// lone surrogates and controls but blanks and line ends much), and more where its block is not the unit's before
// (text keeps to one script; a wrong reading jumps between blocks); an 8-bit byte costs by its class and the class
// of the byte before (words, numbers and blanks little; NUL, controls and bytes that are no UTF-8 much); a change
// between the two costs a fixed amount. A marked reading starts in the encoding.
WideReading wide_reading(std::string_view bytes, WideEncoding encoding, bool marked);

// The cheapest of the readings in the encodings, the first on a tie; none, unless marked, when it reads every byte
// as 8-bit text.
std::optional<WideReading> cheapest_wide_reading(std::string_view bytes, std::span<const WideEncoding> encodings,
                                                 bool marked);

// The same readings computed in every state at every place. The functions above read a stretch where one wide
// reading leads in that reading alone, keeping bounds below the other states' costs, and read again only where a
// bound ends up cheapest: these give what that must give, slower, for checking it.
WideReading wide_reading_in_every_state(std::string_view bytes, WideEncoding encoding, bool marked);
std::optional<WideReading> cheapest_wide_reading_in_every_state(std::string_view bytes,
                                                                std::span<const WideEncoding> encodings, bool marked);

}  // namespace kavo::text
