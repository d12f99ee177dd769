#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kavo::text {

enum class WideEncoding { utf16_le, utf16_be, utf32_le, utf32_be };

// The bytes of one code unit: 2 in UTF-16, 4 in UTF-32.
std::size_t unit_bytes(WideEncoding encoding);

// The character whose code units start at `offset` and the bytes they take (4 for a UTF-16 surrogate pair); a unit
// that is no character reads as U+FFFD in one unit. No bytes when fewer than a unit remain.
struct WideCharacter {
  char32_t character = 0;
  std::size_t bytes = 0;
};
WideCharacter wide_character_at(std::string_view bytes, std::size_t offset, WideEncoding encoding);

// The encoding of a Python codec name: utf-16-le, utf-16-be, utf-32-le or utf-32-be; throws std::invalid_argument
// for any other.
WideEncoding wide_encoding_named(std::string_view name);

// Whether the bytes read as text in the encoding, decoded as Python's incremental decoder with errors="replace"
// does (a character cut at the end is held back): few stray characters, and, in UTF-16, zero bytes that are more
// than separators between 8-bit text.
bool reads_as_wide_text(std::string_view bytes, WideEncoding encoding);

// The number of a letter's script (Latin for the letters up to U+00FF, kana and kanji one script), 0 for a
// character that is no letter.
std::uint32_t script_of_letter(char32_t c);

// How often a reading of the whole bytes breaks: a unit or sequence that decodes to no character that text holds
// (an invalid sequence, a lone surrogate, an unassigned code point, a control but blanks and line ends, NUL), and a
// letter whose script is not that of the letter before it. Text reads with few breaks in its own encoding and byte
// order; read in another one it breaks at every misread space, line end and script it lands in. UTF-16 is read in
// pieces of 1 KiB, each in the alignment in which it breaks less.
std::size_t reading_breaks(std::string_view bytes, WideEncoding encoding);

// The breaks of UTF-16 read in each byte order, as `reading_breaks` counts them, over the pieces of 1 KiB that
// `counted` holds (every piece past its end): pieces of 8-bit text or damage tell nothing of the order.
struct OrderBreaks {
  std::size_t little_endian = 0;
  std::size_t big_endian = 0;
};
OrderBreaks utf16_order_breaks(std::string_view bytes, std::span<const std::uint8_t> counted);
std::size_t utf8_reading_breaks(std::string_view bytes);

// How each piece of `piece_bytes` bytes from the start (the last one may be shorter) reads in the encoding, with a
// few bytes of its neighbours on each side.
enum class PieceReading : std::uint8_t {
  text,          // as wide text
  one_byte_off,  // UTF-16 only: as wide text from its second byte on, as after 8-bit text of odd length
  damaged,       // in neither way
  with_run,      // as wide text, but for a run of units made of two ASCII text bytes, which 8-bit text gives too
};
std::vector<PieceReading> wide_piece_readings(std::string_view bytes, WideEncoding encoding, std::size_t piece_bytes);

}  // namespace kavo::text
