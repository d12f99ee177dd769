#include <algorithm>

#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation::tagging {

namespace {

// A heading's words to its number and year, over the few texts a loader may cut it into.
constexpr std::size_t kHeadingTexts = 4;
constexpr std::size_t kHeadingChars = 400;

std::u32string_view word_from(std::u32string_view text, std::size_t& at) {
  while (at < text.size() && text::is_python_space(text[at])) ++at;
  const std::size_t start = at;
  while (at < text.size() && !text::is_python_space(text[at])) ++at;
  return text.substr(start, at - start);
}

}  // namespace

bool Tagger::names_own_regulation(std::span<const Text> texts, const DocumentFacts& facts) {
  if (facts.number.empty() || facts.year == 0) return false;
  Text heading;
  for (const Text& text : texts.first(std::min(texts.size(), kHeadingTexts))) {
    if (heading.size() >= kHeadingChars) break;
    heading += std::u32string_view(text).substr(0, kHeadingChars - heading.size());
    heading += U' ';
  }
  heading = to_upper(heading);
  // The first "NOMOR <number> TAHUN <year>" of the heading is the regulation it explains.
  const std::u32string_view view = heading;
  for (std::size_t at = view.find(U"NOMOR"); at != std::u32string_view::npos; at = view.find(U"NOMOR", at + 1)) {
    if (at > 0 && is_alnum(view[at - 1])) continue;
    std::size_t next = at + 5;
    if (next < view.size() && !text::is_python_space(view[next])) continue;
    const std::u32string_view number = word_from(view, next);
    if (word_from(view, next) != U"TAHUN") continue;
    std::u32string_view year = word_from(view, next);
    while (!year.empty() && !text::is_ascii_digit(year.back())) year.remove_suffix(1);
    if (year != to_decimal_text(facts.year)) return false;
    // The record writes its number with its year ("67/2000").
    const Text own = to_upper(facts.number);
    return own == number || own == Text(number) + U"/" + Text(year);
  }
  return false;
}

}  // namespace kavo::regulation::tagging
