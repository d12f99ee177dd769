#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kavo/text/wide_text.hpp"

namespace kavo::text {

// How a stretch of a wide text's bytes is read.
enum class StretchKind : std::uint8_t {
  wide,       // in the wide encoding, from the stretch's first byte
  eight_bit,  // as UTF-8 text written into the file
  damaged,    // in no way: replaced
};

struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  StretchKind kind = StretchKind::wide;

  bool operator==(const Stretch&) const = default;
};

// The bytes cut into stretches, each read in its own way, in file order and covering every byte. Pieces that read
// as text (`readings` from `wide_piece_readings` with the same `piece_bytes`) are wide stretches in their own
// alignment; around damaged pieces, changes of alignment and units foreign to the text (of a script or a block
// that the text hardly holds), every unit or byte is given the cheapest reading of the stretch it stands in: the
// text's own characters and runs of foreign characters of one kind (a quotation in another script, a row of emoji)
// in the wide encoding, 8-bit text as UTF-8, the rest as damage. A unit that reads as a character in the alignment
// of a piece reading in step with its neighbours is never damage: damage is what does not decode.
std::vector<Stretch> wide_stretches(std::string_view bytes, WideEncoding encoding,
                                    std::span<const PieceReading> readings, std::size_t piece_bytes);

}  // namespace kavo::text
