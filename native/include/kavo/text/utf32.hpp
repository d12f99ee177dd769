#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavo::text {

// UTF-8 for messages and logs; invalid code points become U+FFFD.
std::string to_utf8(std::u32string_view text);

// Position of the first code point that is not a Unicode scalar value
// (a lone surrogate, as a Python str may hold), if any.
std::optional<std::size_t> find_invalid_scalar(std::u32string_view text) noexcept;

// Python's str.isspace(): category Zs, or bidirectional class WS, B or S.
bool is_python_space(char32_t c) noexcept;

// Python's \d and str.isdecimal(): category Nd.
bool is_decimal_digit(char32_t c) noexcept;

// 0 to 9 only, as numbers in headings and pattern syntax are written.
constexpr bool is_ascii_digit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }

}  // namespace kavo::text
