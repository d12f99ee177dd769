/*
 * Answers questions about article headers, amendment items and text boundaries by matching one
 * text against the patterns in `patterns_`. Whatever asks for a header's presence or number goes
 * through match_article_header, so a change there reaches the number readers and the regulation
 * header test alike. Nothing is stored between calls, so they may come in any order.
 */
#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

bool Engine::is_enactment_tail_start(std::u32string_view text) const {
  return patterns_.any_enactment_tail_start->match(text).has_value();
}

std::optional<text::MatchSpans> Engine::match_article_header(std::u32string_view text) const {
  if (auto match = patterns_.article_header->match(text)) return match;
  // Tried only when the full form fails. article_header_number reads group 1 from either result
  // without checking it, so both patterns must set that group.
  return patterns_.article_header_prefix->match(text);
}

std::optional<std::u32string> Engine::article_header_number(std::u32string_view text) const {
  const auto header = match_article_header(text);
  if (!header) return std::nullopt;
  return article_number_text(*group_text(text, *header, 1));
}

bool Engine::is_regulation_article_header(std::u32string_view text) const {
  return match_article_header(text) || patterns_.article_roman->match(text);
}

std::optional<std::u32string> Engine::match_explanation_article(std::u32string_view text) const {
  // A plain header wins; an amendment item is joined into one number instead, its first group in
  // capitals.
  if (auto number = article_header_number(text)) return number;
  const auto item = patterns_.explanation_amendment_item->match(text);
  if (!item) return std::nullopt;
  return to_upper(*group_text(text, *item, 1)) + U"-" + std::u32string(*group_text(text, *item, 2));
}

bool Engine::is_tetap_only(std::u32string_view text) const {
  return patterns_.tetap_only_item->match(text) && !patterns_.amendment_operation->search(text) &&
         !changes_only_elucidation(text);
}

bool Engine::changes_only_elucidation(std::u32string_view text) const {
  return patterns_.elucidation_change_item->match(text).has_value();
}

bool Engine::is_amendment_explanation_item_boundary(std::u32string_view text) const {
  // Stripped first, so a blank text counts as a boundary.
  const std::u32string_view stripped = strip(text);
  return stripped.empty() || patterns_.explanation_number->match(stripped) ||
         patterns_.explanation_number_prefix->match(stripped) ||
         patterns_.explanation_amendment_item->match(stripped) || patterns_.article_roman->match(stripped) ||
         patterns_.article_header_lead->match(stripped);
}

}  // namespace kavo::regulation
