/*
 * Trims UTF-8 text by decoding code points backwards from its end until one is no space; a text is
 * blank when nothing is left.
 */
#include "kavo/text/utf8_space.hpp"

#include <algorithm>
#include <cstddef>

#include "kavo/text/utf32.hpp"

namespace kavo::text {

namespace {

bool is_continuation(char byte) noexcept { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// The code point that ends at `end`, and where it starts.
std::pair<char32_t, std::size_t> last_code_point(std::string_view text, std::size_t end) noexcept {
  // `end` must be above 0, or this wraps; the loop in `rstrip_space` ensures it.
  std::size_t start = end - 1;
  while (start > 0 && is_continuation(text[start])) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = end - start;
  // The shift leaves the lead byte's payload bits: for E3 80 80, length 3 gives the mask 0x0F and
  // the value 3, which the loop below extends to U+3000.
  char32_t value = length == 1 ? lead : lead & (0x7FU >> length);
  for (std::size_t i = start + 1; i < end; ++i) value = (value << 6U) | (static_cast<unsigned char>(text[i]) & 0x3FU);
  return {value, start};
}

}  // namespace

std::string_view rstrip_space(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const auto [code_point, start] = last_code_point(text, end);
    if (!is_python_space(code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

bool is_blank(std::string_view text) noexcept { return rstrip_space(text).empty(); }

bool is_blank(std::u32string_view text) noexcept {
  // Empty text counts as blank, as in the UTF-8 overload.
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return is_python_space(c); });
}

}  // namespace kavo::text
