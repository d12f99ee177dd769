#include "kavo/text/wide_text.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <utf8proc.h>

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
// UTF-16 read one byte off: ASCII gives units whose low byte is zero, in this share of the units at least and this
// many times more than units with a zero high byte (CJK text has U+4E00 and U+3000 among its common characters, and
// Japanese may indent and align with U+3000).
constexpr double kZeroLowShare = 0.5;
constexpr double kZeroLowRatio = 3;
// A run of this many units of two ASCII text bytes among Latin text is 8-bit text written into it: CJK in Latin
// text gives shorter runs, and text mostly in CJK is left to the shares above.
constexpr std::size_t kEightBitRun = 8;
// Two such runs of UTF-16 units, a multiple of UTF-32's too.
constexpr std::size_t kMarginBytes = 4 * kEightBitRun;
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
  // UTF-16 only: units below U+0100, units whose low byte alone is zero, and units in long runs of ASCII pairs.
  std::size_t latin_units = 0;
  std::size_t zero_low_units = 0;
  std::size_t eight_bit_run_units = 0;
  std::size_t ascii_pair_run = 0;

  void add_unit(std::uint32_t unit) {
    latin_units += unit <= 0xFF;
    zero_low_units += unit > 0xFF && (unit & 0xFF) == 0;
    const std::uint32_t high = unit >> 8;
    const std::uint32_t low = unit & 0xFF;
    const bool ascii_pair = high >= 0x20 && high < 0x7F && ((low >= 0x20 && low < 0x7F) || low == '\t' ||
                                                            low == '\n' || low == '\r');
    ascii_pair_run = ascii_pair ? ascii_pair_run + 1 : 0;
    if (ascii_pair_run == kEightBitRun) eight_bit_run_units += kEightBitRun;
    if (ascii_pair_run > kEightBitRun) ++eight_bit_run_units;
  }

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
      tally.add_unit(unit);
      continue;
    }
    tally.add_unit(unit);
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

// Whether a UTF-16 reading is one byte off its text: ASCII read as units whose low byte is zero.
bool one_byte_off(const Tally& tally) {
  const auto zero_low = static_cast<double>(tally.zero_low_units);
  return zero_low >= std::max(kZeroLowShare * static_cast<double>(tally.characters), kMinEvidence) &&
         zero_low >= kZeroLowRatio * static_cast<double>(tally.latin_units);
}

// Whether 8-bit text stands inside a Latin UTF-16 reading: a long run of ASCII pairs, the rest mostly below U+0100
// (or one byte off it, as after the run when its length is odd).
bool holds_eight_bit_run(const Tally& tally) {
  const std::size_t rest = tally.characters - tally.eight_bit_run_units;
  return tally.eight_bit_run_units > 0 && 2 * (tally.latin_units + tally.zero_low_units) >= rest;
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

namespace {

bool is_utf16(WideEncoding encoding) { return encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf16_be; }

bool is_little_endian(WideEncoding encoding) {
  return encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf32_le;
}

Tally tally_of(std::string_view bytes, WideEncoding encoding) {
  CharacterClasses& classes = CharacterClasses::instance();
  Tally tally;
  const bool little_endian = is_little_endian(encoding);
  if (is_utf16(encoding)) {
    tally_utf16(bytes, little_endian, tally, classes);
  } else {
    tally_utf32(bytes, little_endian, tally, classes);
  }
  return tally;
}

// Whether a reading is wide text, though it may hold a run that 8-bit text gives too.
bool reads_as_text_or_run(const Tally& tally, WideEncoding encoding, std::size_t size) {
  const double stray_limit = std::max(kStrayShare * static_cast<double>(tally.characters), kStrayAllowance);
  if (static_cast<double>(tally.strays) > stray_limit) return false;
  return !is_utf16(encoding) || !(separated_8_bit_text(tally, size) || one_byte_off(tally));
}

bool reads_as_text(const Tally& tally, WideEncoding encoding, std::size_t size) {
  return reads_as_text_or_run(tally, encoding, size) && !(is_utf16(encoding) && holds_eight_bit_run(tally));
}

// Whether UTF-16 read from a piece's second byte on is its text: it reads as text, and zero bytes show that byte
// order, as they do in the Latin text after 8-bit text of odd length (without them any bytes may happen to read).
bool reads_one_byte_off(std::string_view bytes, WideEncoding encoding) {
  const std::string_view shifted = bytes.substr(1);
  const Tally tally = tally_of(shifted, encoding);
  const auto latin = static_cast<double>(tally.latin_units);
  return latin >= std::max(kMinEvidence, kZeroLowRatio * static_cast<double>(tally.zero_low_units)) &&
         reads_as_text(tally, encoding, shifted.size());
}

}  // namespace

std::size_t unit_bytes(WideEncoding encoding) { return is_utf16(encoding) ? 2 : 4; }

WideCharacter wide_character_at(std::string_view bytes, std::size_t offset, WideEncoding encoding) {
  const std::size_t width = unit_bytes(encoding);
  if (offset + width > bytes.size()) return {};
  const bool little_endian = is_little_endian(encoding);
  const std::uint32_t unit = unit_at(bytes, offset, width, little_endian);
  if (!is_utf16(encoding)) {
    const bool scalar = unit <= 0x10FFFF && !(unit >= 0xD800 && unit <= 0xDFFF);
    return {scalar ? static_cast<char32_t>(unit) : kReplacement, width};
  }
  if (is_low_surrogate(unit)) return {kReplacement, width};
  if (!is_high_surrogate(unit)) return {static_cast<char32_t>(unit), width};
  if (offset + 2 * width > bytes.size()) return {kReplacement, width};
  const std::uint32_t next = unit_at(bytes, offset + width, width, little_endian);
  if (!is_low_surrogate(next)) return {kReplacement, width};
  return {static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)), 2 * width};
}

namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool is_blank_or_line_end(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f'; }

}  // namespace

std::uint32_t script_of_letter(char32_t c) {
  CharacterClasses& classes = CharacterClasses::instance();
  static const std::uint32_t latin = classes.of(0x100) >> kScriptShift;
  if (c < 0x80) return is_ascii_letter(c) ? latin : 0;
  if (c > 0xFF) return classes.of(c) >> kScriptShift;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO ? latin : 0;
}

namespace {

// Counts the breaks of a reading, character by character.
class Breaks {
 public:
  void add(char32_t c) {
    const bool stray = c < 0x80 ? (c < 0x20 && !is_blank_or_line_end(c)) || c == 0x7F : (classes_.of(c) & kStray) != 0;
    if (c == 0 || stray) {
      ++count_;
      return;
    }
    const std::uint32_t script = script_of_letter(c);
    if (script == 0) return;
    count_ += previous_script_ != 0 && script != previous_script_;
    previous_script_ = script;
  }

  void add_undecodable() { ++count_; }
  std::size_t count() const { return count_; }

 private:
  CharacterClasses& classes_ = CharacterClasses::instance();
  std::uint32_t previous_script_ = 0;
  std::size_t count_ = 0;
};

}  // namespace

namespace {

// The breaks of a reading from the first byte on, counted up to `limit`.
std::size_t breaks_from(std::string_view bytes, WideEncoding encoding, std::size_t limit = SIZE_MAX) {
  Breaks breaks;
  for (std::size_t at = 0; breaks.count() < limit;) {
    const WideCharacter c = wide_character_at(bytes, at, encoding);
    if (c.bytes == 0) break;
    breaks.add(c.character);
    at += c.bytes;
  }
  return breaks.count();
}

// UTF-16 is read piece by piece in the better of its two alignments, so that a stray byte, after which the text of
// one byte order reads in the other alignment, tells nothing of the order.
constexpr std::size_t kBreakPieceBytes = 1024;

std::size_t piece_breaks(std::string_view piece, WideEncoding encoding) {
  const std::size_t in_step = breaks_from(piece.substr(0, kBreakPieceBytes), encoding);
  return in_step == 0 ? 0 : breaks_from(piece.substr(1), encoding, in_step);
}

}  // namespace

std::size_t reading_breaks(std::string_view bytes, WideEncoding encoding) {
  if (!is_utf16(encoding)) return breaks_from(bytes, encoding);
  std::size_t breaks = 0;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kBreakPieceBytes) {
    breaks += piece_breaks(bytes.substr(offset, kBreakPieceBytes + 1), encoding);
  }
  return breaks;
}

OrderBreaks utf16_order_breaks(std::string_view bytes, std::span<const std::uint8_t> counted) {
  OrderBreaks breaks;
  for (std::size_t offset = 0, piece = 0; offset < bytes.size(); offset += kBreakPieceBytes, ++piece) {
    if (piece < counted.size() && counted[piece] == 0) continue;
    const std::string_view bytes_of_piece = bytes.substr(offset, kBreakPieceBytes + 1);
    breaks.little_endian += piece_breaks(bytes_of_piece, WideEncoding::utf16_le);
    breaks.big_endian += piece_breaks(bytes_of_piece, WideEncoding::utf16_be);
  }
  return breaks;
}

std::size_t utf8_reading_breaks(std::string_view bytes) {
  Breaks breaks;
  const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    utf8proc_int32_t code_point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(data + at, static_cast<utf8proc_ssize_t>(bytes.size() - at), &code_point);
    if (length <= 0) {
      breaks.add_undecodable();
      ++at;
      continue;
    }
    breaks.add(static_cast<char32_t>(code_point));
    at += static_cast<std::size_t>(length);
  }
  return breaks.count();
}

bool reads_as_wide_text(std::string_view bytes, WideEncoding encoding) {
  return reads_as_text(tally_of(bytes, encoding), encoding, bytes.size());
}

std::vector<PieceReading> wide_piece_readings(std::string_view bytes, WideEncoding encoding, std::size_t piece_bytes) {
  if (piece_bytes == 0) throw std::invalid_argument("piece_bytes must be positive, not 0");
  const bool utf16 = is_utf16(encoding);
  std::vector<PieceReading> readings;
  readings.reserve(bytes.size() / piece_bytes + 1);
  for (std::size_t offset = 0; offset < bytes.size(); offset += piece_bytes) {
    // With a margin on each side, so that 8-bit text across a piece's edge is seen whole from both pieces.
    const std::size_t begin = offset - std::min(offset, kMarginBytes);
    const std::string_view window = bytes.substr(begin, offset - begin + piece_bytes + kMarginBytes);
    const Tally tally = tally_of(window, encoding);
    if (reads_as_text(tally, encoding, window.size())) {
      readings.push_back(PieceReading::text);
    } else if (reads_as_text_or_run(tally, encoding, window.size())) {
      // Symbols and letters made of two ASCII bytes, or 8-bit text written into the piece: the fine reading tells.
      readings.push_back(PieceReading::with_run);
    } else if (utf16 && reads_one_byte_off(bytes.substr(begin, window.size() + 1), encoding)) {
      readings.push_back(PieceReading::one_byte_off);
    } else {
      readings.push_back(PieceReading::damaged);
    }
  }
  return readings;
}

}  // namespace kavo::text
