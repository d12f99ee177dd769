#include "kavo/regulation/routing/heading_places.hpp"

#include <utility>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::routing {

namespace {

struct ChosenHeading {
  TextPosition at;
  std::pair<std::int64_t, char32_t> key;
};

// The chosen headings in text order: the body's chain, then the elucidation's.
std::vector<ChosenHeading> chosen_headings(const ArticleChoice& choice, std::span<const std::u32string_view> texts) {
  std::vector<ChosenHeading> chosen;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const TextPosition end{t + 1, 0};
    if (!choice.next_chosen({t, 0}, end)) continue;
    for (const ArticleCandidate& candidate : find_article_candidates(texts[t], t)) {
      if (choice.chosen(candidate.at)) chosen.push_back({candidate.at, {candidate.value, candidate.letter}});
    }
  }
  return chosen;
}

// The body's chain rises by number; the elucidation's starts again below its end.
std::size_t body_chain_length(const std::vector<ChosenHeading>& chosen) {
  std::size_t length = chosen.empty() ? 0 : 1;
  while (length < chosen.size() && chosen[length - 1].key < chosen[length].key) ++length;
  return length;
}

// Where the stripped text starts; none for a blank text.
std::optional<std::size_t> start_of(std::u32string_view text) {
  const std::u32string_view stripped = strip(text);
  if (stripped.empty()) return std::nullopt;
  return static_cast<std::size_t>(stripped.data() - text.data());
}

}  // namespace

std::vector<HeadingPlace> place_headings(const Engine& engine, std::span<const std::u32string_view> texts) {
  const ArticleChoice choice(engine, texts);
  const std::vector<ChosenHeading> chosen = chosen_headings(choice, texts);
  const std::size_t body = body_chain_length(chosen);
  std::vector<HeadingPlace> places(texts.size());
  if (body == 0) return places;
  const std::size_t last_article_text = chosen[body - 1].at.text;
  const std::size_t elucidation = body < chosen.size() ? chosen[body].at.text : texts.size();
  std::size_t next = 0;
  std::optional<std::int64_t> article;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    HeadingPlace& place = places[t];
    place.in_body = t < elucidation;
    place.before_last_article = t <= last_article_text;
    place.article_before = article;
    for (; next < chosen.size() && chosen[next].at.text == t; ++next) {
      if (chosen[next].at.offset == start_of(texts[t])) place.chosen_heading = true;
      if (next < body) article = chosen[next].key.first;
    }
  }
  return places;
}

}  // namespace kavo::regulation::routing
