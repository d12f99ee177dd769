#include "kavo/text/wide_text.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "kavo/text/character_classes.hpp"

namespace kavo::text {

namespace {

// Text holds hardly any stray characters; a piece may cut one character at each of its ends.
constexpr double kStrayShare = 0.05;
constexpr double kStrayAllowance = 2;
// Code units beyond Latin-1 made of two ASCII text bytes: 8-bit text whose zero bytes only separate records, read
// as UTF-16, gives nothing else; real CJK text has them in about a third of its characters (low bytes spread evenly).
constexpr double kAsciiPairShare = 0.75;
// 8-bit text cut into pairs gives such CJK characters in this share of its code units at least.
constexpr double kCjkShare = 0.25;
// Neighbouring letters beyond Latin-1 in different scripts: 8-bit text read as UTF-16 mixes them letter by letter.
constexpr double kScriptSwitchShare = 1.0 / 3.0;
// Below this many units or letters the shares above tell nothing.
constexpr double kMinEvidence = 3;
constexpr char32_t kReplacement = 0xFFFD;

// The counts of a reading's character classes that the decision weighs.
struct Tally {
  std::size_t characters = 0;
  std::size_t strays = 0;
  std::size_t cjk_block_units = 0;
  std::size_t two_unit_characters = 0;
  std::size_t ascii_pairs = 0;
  std::size_t letter_neighbours = 0;
  std::size_t script_switches = 0;
  std::uint32_t previous_script = 0;

  void add(std::uint32_t classes) {
    ++characters;
    strays += (classes & kStray) != 0;
    cjk_block_units += (classes & kCjkBlockUnit) != 0;
    two_unit_characters += (classes & kTwoUnits) != 0;
    ascii_pairs += (classes & kAsciiPair) != 0;
    const std::uint32_t script = classes >> kScriptShift;
    if (script != 0 && previous_script != 0) {
      ++letter_neighbours;
      script_switches += script != previous_script;
    }
    previous_script = script;
  }
};

std::uint32_t unit_at(std::string_view bytes, std::size_t offset, std::size_t width, bool little_endian) {
  std::uint32_t unit = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[offset + (little_endian ? width - 1 - i : i)]);
    unit = unit << 8 | byte;
  }
  return unit;
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void tally_utf16(std::string_view bytes, bool little_endian, Tally& tally, CharacterClasses& classes) {
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = unit_at(bytes, 2 * i, 2, little_endian);
    if (!is_high_surrogate(unit)) {
      tally.add(classes.of(is_low_surrogate(unit) ? kReplacement : unit));
      continue;
    }
    if (i + 1 == units) return;  // the pair's second half may follow in the next piece
    const std::uint32_t next = unit_at(bytes, 2 * (i + 1), 2, little_endian);
    if (!is_low_surrogate(next)) {
      tally.add(classes.of(kReplacement));
      continue;
    }
    tally.add(classes.of(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
    ++i;
  }
}

void tally_utf32(std::string_view bytes, bool little_endian, Tally& tally, CharacterClasses& classes) {
  for (std::size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
    const std::uint32_t unit = unit_at(bytes, offset, 4, little_endian);
    const bool scalar = unit <= 0x10FFFF && !(unit >= 0xD800 && unit <= 0xDFFF);
    tally.add(classes.of(scalar ? unit : kReplacement));
  }
}

// Whether a UTF-16 reading is 8-bit text cut at its zero bytes: its characters beyond Latin-1 are pairs of ASCII
// text bytes (CJK ideographs between Latin punctuation), or change script from letter to letter.
bool separated_8_bit_text(const Tally& tally, std::size_t size) {
  // Below U+2E00 scripts and punctuation (Devanagari, Tifinagh, U+2026) are pairs of ASCII bytes too; a few CJK
  // characters in Latin text tell nothing.
  const auto units = static_cast<double>(tally.cjk_block_units + 2 * tally.two_unit_characters);
  const double ascii_pairs_needed =
      std::max({kAsciiPairShare * units, kMinEvidence, kCjkShare * static_cast<double>(size) / 2});
  if (static_cast<double>(tally.ascii_pairs) >= ascii_pairs_needed) return true;
  const auto letters = static_cast<double>(tally.letter_neighbours);
  return letters >= kMinEvidence && static_cast<double>(tally.script_switches) >= kScriptSwitchShare * letters;
}

}  // namespace

WideEncoding wide_encoding_named(std::string_view name) {
  if (name == "utf-16-le") return WideEncoding::utf16_le;
  if (name == "utf-16-be") return WideEncoding::utf16_be;
  if (name == "utf-32-le") return WideEncoding::utf32_le;
  if (name == "utf-32-be") return WideEncoding::utf32_be;
  throw std::invalid_argument("not a wide encoding: '" + std::string(name) +
                              "'; use utf-16-le, utf-16-be, utf-32-le or utf-32-be");
}

bool reads_as_wide_text(std::string_view bytes, WideEncoding encoding) {
  CharacterClasses& classes = CharacterClasses::instance();
  Tally tally;
  const bool utf16 = encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf16_be;
  const bool little_endian = encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf32_le;
  if (utf16) {
    tally_utf16(bytes, little_endian, tally, classes);
  } else {
    tally_utf32(bytes, little_endian, tally, classes);
  }
  const double stray_limit = std::max(kStrayShare * static_cast<double>(tally.characters), kStrayAllowance);
  if (static_cast<double>(tally.strays) > stray_limit) return false;
  return !utf16 || !separated_8_bit_text(tally, bytes.size());
}

bool every_piece_reads_as_wide_text(std::string_view bytes, WideEncoding encoding, std::size_t piece_bytes) {
  if (piece_bytes == 0) throw std::invalid_argument("piece_bytes must be positive, not 0");
  for (std::size_t offset = 0; offset < bytes.size(); offset += piece_bytes) {
    if (!reads_as_wide_text(bytes.substr(offset, piece_bytes), encoding)) return false;
  }
  return true;
}

}  // namespace kavo::text
