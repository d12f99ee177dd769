#include "kavo/text/utf32.hpp"

#include <utf8proc.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavo::text {

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  utf8proc_uint8_t buffer[4];
  for (const char32_t c : text) {
    const auto scalar = utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c))
                            ? static_cast<utf8proc_int32_t>(c)
                            : 0xFFFD;
    const auto length = utf8proc_encode_char(scalar, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  }
  return out;
}

std::optional<std::size_t> find_invalid_scalar(std::u32string_view text) noexcept {
  // A branch-free pass first, which the compiler vectorises: nearly every text is valid. In blocks
  // of 2048 code points the surrogates are block 0x1B and what lies past U+10FFFF is above 0x21F;
  // signed comparisons of the small block numbers vectorise where unsigned ones of the code points do not.
  std::uint32_t invalid = 0;
  for (const char32_t c : text) {
    const auto block = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) >> 11);
    invalid |= static_cast<std::uint32_t>(block == 0x1B) | static_cast<std::uint32_t>(block > 0x21F);
  }
  if (invalid == 0) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return i;
  }
  return std::nullopt;
}

namespace {

bool reads_as_python_space(char32_t c) noexcept {
  if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c))) return false;
  const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  if (property->category == UTF8PROC_CATEGORY_ZS) return true;
  switch (property->bidi_class) {
    case UTF8PROC_BIDI_CLASS_WS:
    case UTF8PROC_BIDI_CLASS_B:
    case UTF8PROC_BIDI_CLASS_S:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_python_space(char32_t c) noexcept {
  // Most text is ASCII: its answers are read from the library once.
  static const auto ascii = [] {
    std::array<bool, 0x80> read{};
    for (std::size_t i = 0; i < read.size(); ++i) read[i] = reads_as_python_space(static_cast<char32_t>(i));
    return read;
  }();
  return c < 0x80 ? ascii[c] : reads_as_python_space(c);
}

bool is_decimal_digit(char32_t c) noexcept {
  return utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c)) &&
         utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND;
}

}  // namespace kavo::text
