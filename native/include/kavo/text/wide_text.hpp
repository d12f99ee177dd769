#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavo::text {

enum class WideEncoding { utf16_le, utf16_be, utf32_le, utf32_be };

// The bytes of one code unit: 2 in UTF-16, 4 in UTF-32.
std::size_t unit_bytes(WideEncoding encoding);

// The encoding of a Python codec name: utf-16-le, utf-16-be, utf-32-le or utf-32-be; throws std::invalid_argument
// for any other.
WideEncoding wide_encoding_named(std::string_view name);

// The number of a letter's script (Latin for the letters up to U+00FF, kana and kanji one script), 0 for a
// character that is no letter.
std::uint32_t script_of_letter(char32_t c);

}  // namespace kavo::text
