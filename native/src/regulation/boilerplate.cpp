/*
 * Tests a stripped or whitespace-normalised text as a whole against the page patterns, so a
 * sentence that merely contains such a stamp does not count, and reads an explanation item's
 * number.
 */
#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

bool Engine::is_page_boilerplate(std::u32string_view text) const {
  std::u32string buffer;
  return patterns_.any_page_boilerplate->fullmatch(normalised_whitespace(text, buffer)).has_value();
}

bool Engine::is_explanation_page_chrome(std::u32string_view text) const {
  const std::u32string_view stripped = strip(text);
  return is_page_boilerplate(stripped) || patterns_.page_sk_stamp->fullmatch(stripped) ||
         patterns_.image_placeholder_element->fullmatch(stripped);
}

// The prefix pattern is tried only where the first one fails. Both must capture the number in
// group 1, which is read without a check.
std::optional<std::int64_t> Engine::explanation_angka_number(std::u32string_view text) const {
  const std::u32string_view stripped = strip(text);
  auto match = patterns_.explanation_number->match(stripped);
  if (!match) match = patterns_.explanation_number_prefix->match(stripped);
  if (!match) return std::nullopt;
  return decimal_value(*group_text(stripped, *match, 1));
}

}  // namespace kavo::regulation
