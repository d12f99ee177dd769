/*
 * Turns wide encoding names into enum values and unit sizes, and gives letters a script number.
 * Code points above 0xFF go to the shared class table; below that, letters count as Latin and
 * everything else gives 0.
 */
#include "kavo/text/wide_text.hpp"

#include <stdexcept>
#include <string>

#include <utf8proc.h>

#include "kavo/text/character_classes.hpp"

namespace kavo::text {

WideEncoding wide_encoding_named(std::string_view name) {
  if (name == "utf-16-le") return WideEncoding::utf16_le;
  if (name == "utf-16-be") return WideEncoding::utf16_be;
  if (name == "utf-32-le") return WideEncoding::utf32_le;
  if (name == "utf-32-be") return WideEncoding::utf32_be;
  throw std::invalid_argument("not a wide encoding: '" + std::string(name) +
                              "'; use utf-16-le, utf-16-be, utf-32-le or utf-32-be");
}

std::size_t unit_bytes(WideEncoding encoding) {
  return encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf16_be ? 2 : 4;
}

std::uint32_t script_of_letter(char32_t c) {
  CharacterClasses& classes = CharacterClasses::instance();
  // U+0100 is a Latin letter, so its table entry supplies the number, looked up once.
  static const std::uint32_t latin = classes.of(0x100) >> kScriptShift;
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ? latin : 0;
  if (c > 0xFF) return classes.of(c) >> kScriptShift;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  // Lu to Lo are consecutive category values: U+00E9 gives Latin, U+00D7 gives 0.
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO ? latin : 0;
}

}  // namespace kavo::text
