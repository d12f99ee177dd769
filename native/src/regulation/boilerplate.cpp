#include <array>

#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

bool Engine::is_page_boilerplate(std::u32string_view text) const {
  const std::u32string normalised = normalise_whitespace(text);
  const std::array<const text::Pattern*, 5> kinds{
      patterns_.page_number_boilerplate.get(), patterns_.presidential_masthead_boilerplate.get(),
      patterns_.scanner_watermark_boilerplate.get(), patterns_.sk_number_boilerplate.get(),
      patterns_.next_page_preview_boilerplate.get()};
  for (const text::Pattern* kind : kinds) {
    if (kind->fullmatch(normalised)) return true;
  }
  return false;
}

bool Engine::is_explanation_page_chrome(std::u32string_view text) const {
  const std::u32string_view stripped = strip(text);
  return is_page_boilerplate(stripped) || patterns_.page_sk_stamp->fullmatch(stripped) ||
         patterns_.image_placeholder_element->fullmatch(stripped);
}

std::optional<std::int64_t> Engine::explanation_angka_number(std::u32string_view text) const {
  const std::u32string_view stripped = strip(text);
  auto match = patterns_.explanation_number->match(stripped);
  if (!match) match = patterns_.explanation_number_prefix->match(stripped);
  if (!match) return std::nullopt;
  return decimal_value(*group_text(stripped, *match, 1));
}

}  // namespace kavo::regulation
